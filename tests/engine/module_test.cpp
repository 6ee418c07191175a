// The module loader against the real modules the build puts next to the app.
#include <gtest/gtest.h>

#include "engine/platform/module.h"
#include "engine/video/video_module.h"
#include "tests/engine/test_components.h"

namespace fs = std::filesystem;

TEST(Modules, AreFoundNextToTheExecutableThenWhereTheBuildPutThem) {
  stage_test::ScopedEnv unset("STAGE_MODULES", "");  // empty counts as unset
  const auto candidates = stage::moduleCandidates(stage::kVideoModuleFile);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0], fs::read_symlink("/proc/self/exe").parent_path() / stage::kVideoModuleFile);
  EXPECT_TRUE(fs::exists(candidates[1])) << candidates[1] << ": the build's own";
  std::string why;
  void* entry = stage::loadModuleEntry(stage::kVideoModuleFile, stage::kVideoModuleEntry, why);
  ASSERT_NE(entry, nullptr) << why;
  const stage::VideoModule* module = reinterpret_cast<stage::VideoModuleEntry>(entry)();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->version, stage::kVideoModuleVersion);
}

TEST(Modules, ThatCannotLoadSayWhyInTheLoadersWords) {
  stage_test::TempFolder folder;
  folder.write(stage::kVideoModuleFile, "not a shared object");
  struct Case {
    const char* what;
    fs::path dir;
    const char* entry;
    const char* says;
  } cases[] = {
      {"no such file", folder.path() / "empty", stage::kVideoModuleEntry, "No such file or directory"},
      {"not a shared object", folder.path(), stage::kVideoModuleEntry, "file too short"},
      {"no such entry", fs::path(stage::moduleCandidates(stage::kVideoModuleFile).back()).parent_path(), "no_entry",
       "undefined symbol: no_entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stage_test::ScopedEnv env("STAGE_MODULES", c.dir.c_str());
    std::string why;
    EXPECT_EQ(stage::loadModuleEntry(stage::kVideoModuleFile, c.entry, why), nullptr);
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}
