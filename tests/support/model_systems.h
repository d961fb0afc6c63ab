// Systems assembled in memory for the tests of the phase model and the
// equilibria: phases with their pieces in an empty database, assembled as a
// run assembles them, and the bundled systems run on their default grid.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calc/phase_model.h"
#include "calc/run.h"
#include "exchange/stability_file.h"
#include "exchange/system_exchange.h"
#include "support/temp_database.h"
#include "thermo/phase_functions.h"

namespace binodal::testing_support {

class ModelSystemTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    AddSystem("A+B");
  }

  // A piece of the phase added last. xmin = xmax = 0 stands for the run's range.
  void AddPieceWith(double tmin, double tmax, const std::string& expression,
                    const std::string& x = "", double xmin = 0, double xmax = 0) {
    dm.tblGibbs.Insert();
    dm.tblGibbs.FieldByName("Tmin").SetAsFloat(tmin);
    dm.tblGibbs.FieldByName("Tmax").SetAsFloat(tmax);
    dm.tblGibbs.FieldByName("Expression").SetAsString(expression);
    dm.tblGibbs.FieldByName("Xmin").SetAsFloat(xmin);
    dm.tblGibbs.FieldByName("Xmax").SetAsFloat(xmax);
    if (!x.empty()) dm.tblGibbs.FieldByName("X").SetAsString(x);
    dm.tblGibbs.Post();
  }
  void AddSolution(const std::string& name, const std::string& expression) {
    AddPhase(name);
    AddPieceWith(0, 10000, expression);
  }
  void AddPointPhase(const std::string& name, const std::string& expression, const std::string& x) {
    AddPhase(name);
    AddPieceWith(0, 10000, expression, x);
  }

  // Assembles the phases as a run does and makes the model.
  PhaseModel& Build(int y_item = 0, double run_t = 300, double run_p = 1) {
    dm.RunMode = true;
    phases = std::make_unique<TPhaseFunctions>(dm, dialogs);
    phases->RunXmin = 0;
    phases->RunXmax = 1;
    EXPECT_TRUE(phases->BuildPhaseFunctions());
    model = std::make_unique<PhaseModel>(*phases, y_item, run_t, run_p);
    return *model;
  }

  std::unique_ptr<TPhaseFunctions> phases;
  std::unique_ptr<PhaseModel> model;
};

// A bundled system run on its own grid, and the model of its phases.
class BundledSystemTest : public DatabaseTest {
 protected:
  PhaseModel& RunBundled(const std::string& system) {
    const std::string data = BINODAL_DATA_DIR;
    EXPECT_TRUE(UploadStabilityParameters(dm, data + "/STABILITY_PARAMS.txt", dialogs).completed);
    EXPECT_TRUE(UploadSystem(dm, data + "/" + system + ".ter", dialogs).completed);
    EXPECT_TRUE(dm.tblSystems.Locate("System_designation", system));
    run = std::make_unique<TRun>(dm, dialogs);
    EXPECT_EQ(run->Run(), RunOutcome::kCompleted);
    model = std::make_unique<PhaseModel>(run->Phases, run->YItem, run->RunT, run->RunP);
    return *model;
  }

  std::unique_ptr<TRun> run;
  std::unique_ptr<PhaseModel> model;
};

}  // namespace binodal::testing_support
