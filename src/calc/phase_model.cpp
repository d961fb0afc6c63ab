#include "calc/phase_model.h"

namespace binodal {

struct PhaseModel::Impl {
  std::vector<std::string> names;
};

PhaseModel::PhaseModel(const TPhaseFunctions& /*phases*/, int /*y_item*/, double /*run_t*/,
                       double /*run_p*/)
    : impl_(std::make_unique<Impl>()) {}
PhaseModel::~PhaseModel() = default;
std::size_t PhaseModel::Count() const { return impl_->names.size(); }
const std::string& PhaseModel::Name(std::size_t phase) const { return impl_->names.at(phase); }
int PhaseModel::Index(std::string_view /*name*/) const { return -1; }
bool PhaseModel::IsPointPhase(std::size_t /*phase*/) const { return false; }
double PhaseModel::PointX(std::size_t /*phase*/) const { return -1; }
double PhaseModel::Xmin(std::size_t /*phase*/) const { return 0; }
double PhaseModel::Xmax(std::size_t /*phase*/) const { return 1; }
GibbsPoint PhaseModel::Evaluate(std::size_t /*phase*/, double /*x*/, double /*y*/) { return {}; }
GibbsPoint PhaseModel::Value(std::size_t /*phase*/, double /*x*/, double /*y*/) { return {}; }
double PhaseModel::Temperature(double y) const { return y; }

}  // namespace binodal
