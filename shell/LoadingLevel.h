#pragma once
// Scene switching behind a full-screen loading screen: the switcher, a persistent singleton
// any component can call, and the loading screen it shows while a scene loads.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/notification.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/gui.h"

namespace rhymes {

class Loading_Script;

class LoadingLevel : public stage::Component {
 public:
  static void describe(stage::Describe<LoadingLevel>& d);

  static stage::Ref<LoadingLevel> m_Instance;

  std::string m_LevelName;  // empty: the switch loads m_LevelIndex
  int m_LevelIndex = 0;
  bool m_Fading = false;    // from a request until the end of its wait
  stage::Ref<Loading_Script> loadingScript;  // found at the start of the current switch

  static void LoadLevel(const std::string& aLevelName);
  static void LoadLevel(int aLevelIndex);
  // Whether a switch is under way; creates the switcher if there is none.
  static bool SceneSwitching();

  void awake() override;

 private:
  // The switcher, created on an object named "LoadingLevel" on first use.
  static LoadingLevel& instance();
  void StartFade();
  stage::Task Fade();
};

// The loading screen on the object named "LoadScreen": its direct children's renderers and a
// GUI label. The first one of the run survives scene changes; later copies destroy themselves.
class Loading_Script : public stage::Component {
 public:
  static void describe(stage::Describe<Loading_Script>& d);
  static constexpr const char* kLabel = "Loading... Please Wait...";

  static stage::Ref<Loading_Script> instance;

  bool isLoading = false;
  float originalWidth = 1024;  // the design resolution of the label
  float originalHeight = 768;

  void awake() override;
  void start() override;
  void onDestroy() override;
  void onGUI() override;

  // Moves to the main camera and switches the children's renderers on.
  void showLoading();
  // Moves out of view and switches the children's renderers off.
  void hideLoading();

  // The label's rectangle and style on the current screen.
  stage::Rect labelRect() const;
  stage::GuiStyle labelStyle();

 private:
  void SwitchRender(bool on);
  // A rectangle in the design resolution scaled to the screen.
  stage::Rect findRect(stage::Rect design) const;

  std::shared_ptr<stage::Font> font_;
  bool fontLoaded_ = false;
  std::uint64_t loadedSub_ = 0;
};

}  // namespace rhymes
