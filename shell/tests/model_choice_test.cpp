// Tests of where the desktop looks for the embedding model first
#include <gtest/gtest.h>

#include "vantorel_lib/model_folder.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_lib::model_folder;

// Fixes the order in which folders are searched for the embedding model. desktop_candidates lists
// places under an optional resource folder and the working folder, and first_with_model picks the
// first that has the model, or nothing. The test adds model files from the lowest rank to the
// highest, so each new one must win while the earlier ones stay.
class DesktopModelChoiceTest : public vantorel_testing::TempHomeTest {};

TEST_F(DesktopModelChoiceTest, ResourceFolderWinsOverTheWorkingFolder) {
  const fs::path resources = temp_home_.make_dir("app");
  const fs::path cwd = temp_home_.make_dir("cwd");
  // The list is rebuilt on every call, so each answer sees the files written so far.
  const auto choose = [&] { return first_with_model(desktop_candidates(resources, cwd)); };
  EXPECT_EQ(choose(), std::nullopt);

  vantorel_testing::write_file(cwd / "shell/resources/embeddinggemma/model_q4.onnx", "m");
  EXPECT_EQ(choose(), cwd / "shell/resources/embeddinggemma");
  vantorel_testing::write_file(cwd / "resources/embeddinggemma/model_q4.onnx", "m");
  EXPECT_EQ(choose(), cwd / "resources/embeddinggemma");
  vantorel_testing::write_file(resources / "embeddinggemma/model_q4.onnx", "m");
  EXPECT_EQ(choose(), resources / "embeddinggemma");
  vantorel_testing::write_file(resources / "resources/embeddinggemma/model_q4.onnx", "m");
  EXPECT_EQ(choose(), resources / "resources/embeddinggemma");

  // Without a resource folder only the working folder's candidates count.
  EXPECT_EQ(first_with_model(desktop_candidates(std::nullopt, cwd)), cwd / "resources/embeddinggemma");
}

}  // namespace
