// Initialisation counting when a start procedure fails: the module is
// initialised all the same, and the next finalisation ends it.
#include <gtest/gtest.h>

#include <cstdint>

#include "testhost/module_library.h"

namespace {

TEST(InitCountTest, AFailingStartProcedureStillCountsTheInitialisation) {
  testhost::tModuleLibrary Module(testhost::tModuleLibrary::PathOf("throwing_start_module"));
  const auto& Api = Module.Exports();
  uint32_t Count = 0;
  int32_t Detail = -7;

  Api.Initialize();  // the start procedure throws
  EXPECT_EQ(0, Api.EnumScenarios(nullptr, &Count, &Detail)) << "initialised";
  Api.Finalize();
  Detail = -7;
  EXPECT_EQ(3, Api.EnumScenarios(nullptr, &Count, &Detail)) << "the count went back to 0";
  EXPECT_EQ(1, Detail);

  // A fresh start: one list again, ended by one finalisation.
  Api.Initialize();
  EXPECT_EQ(0, Api.EnumScenarios(nullptr, &Count, nullptr));
  Api.Finalize();
  EXPECT_EQ(3, Api.EnumScenarios(nullptr, &Count, nullptr));
}

}  // namespace
