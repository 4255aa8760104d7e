// Every parameter of every process is checked when the process file is
// read, before the first step: one line a case, the edit of a valid group
// and the words its error must hold.  Processes are added to the table as
// their runners declare their labels.
#include <gtest/gtest.h>

#include "process_params_test.h"

namespace {

using process_params_test::Group;
using process_params_test::Param_case;

const Group kBioturbation = {{"bioturbation model", "diffusion"},
                             {"depth of bioturbation", "0.1"},
                             {"diffusion coefficient", "10"}};

}  // namespace

TEST(ProcessParams, EveryLabelOfAGroupIsCheckedBeforeTheFirstStep) {
  const Param_case cases[] = {
      {"bioturbation", kBioturbation, {}, ""},
      {"bioturbation", kBioturbation, {"depth of bioturbation", "-1"},
       "Process scan error (bioturbation): depth of bioturbation: -1 m: must be at least 0"},
      {"bioturbation", kBioturbation, {"diffusion coefficient", "nan"},
       "diffusion coefficient: nan cm^2/y: must be a finite number"},
      {"bioturbation", kBioturbation, {"diffusion coefficient", ""},
       "Label not found: diffusion coefficient"},
      {"bioturbation", kBioturbation, {"bioturbation model", "burrowing"},
       "invalid bioturbation model (diffusion or conveyor): burrowing"},
  };
  for (const Param_case &c : cases) process_params_test::expect_params(c);
}
