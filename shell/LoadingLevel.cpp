#include "shell/LoadingLevel.h"

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/font.h"
#include "engine/render/renderer.h"

namespace rhymes {

// ---- LoadingLevel ----

stage::Ref<LoadingLevel> LoadingLevel::m_Instance;

void LoadingLevel::describe(stage::Describe<LoadingLevel>& d) {
  d.state([](const LoadingLevel& l, nlohmann::json& j) {
    j["levelName"] = l.m_LevelName;
    j["levelIndex"] = l.m_LevelIndex;
    j["fading"] = l.m_Fading;
  });
}

LoadingLevel& LoadingLevel::instance() {
  if (!m_Instance) {
    stage::SceneObject* o = stage::world().createObject("LoadingLevel");
    m_Instance = o->addComponent<LoadingLevel>();
  }
  return *m_Instance;
}

void LoadingLevel::awake() {
  stage::dontDestroyOnLoad(gameObject());
  m_Instance = this;
  stage::logInfo(gameObject()->name());
}

void LoadingLevel::LoadLevel(const std::string& aLevelName) {
  stage::logInfo("aLevelName :" + aLevelName);
  LoadingLevel& l = instance();
  l.m_LevelName = aLevelName;
  l.StartFade();
}

void LoadingLevel::LoadLevel(int aLevelIndex) {
  LoadingLevel& l = instance();
  l.m_LevelName.clear();
  l.m_LevelIndex = aLevelIndex;
  l.StartFade();
}

bool LoadingLevel::SceneSwitching() { return instance().m_Fading; }

void LoadingLevel::StartFade() {
  stage::logInfo("loadingScript :" +
                 (loadingScript ? loadingScript->gameObject()->name() + " (Loading_Script)" : std::string("null")));
  m_Fading = true;
  // Each request runs its own switch; the last load asked for in a frame wins.
  startTask(Fade(), "Fade");
}

stage::Task LoadingLevel::Fade() {
  stage::SceneObject* screen = stage::find("LoadScreen");
  loadingScript = screen ? screen->getComponent<Loading_Script>() : nullptr;
  if (loadingScript) loadingScript->showLoading();
  if (!m_LevelName.empty())
    stage::loadScene(std::string_view(m_LevelName));
  else
    stage::loadScene(m_LevelIndex);
  co_await stage::seconds(2);
  m_Fading = false;
  if (loadingScript) loadingScript->hideLoading();
}

// ---- Loading_Script ----

stage::Ref<Loading_Script> Loading_Script::instance;

void Loading_Script::describe(stage::Describe<Loading_Script>& d) {
  d.field("originalWidth", &Loading_Script::originalWidth)
      .field("originalHeight", &Loading_Script::originalHeight)
      .op("showLoading", &Loading_Script::showLoading)
      .op("hideLoading", &Loading_Script::hideLoading)
      .state([](const Loading_Script& s, nlohmann::json& j) { j["isLoading"] = s.isLoading; });
}

void Loading_Script::awake() {
  if (instance && instance.get() != this) {
    stage::destroy(gameObject());  // the loading screen of the first scene stays
    return;
  }
  instance = this;
  stage::dontDestroyOnLoad(gameObject());
}

void Loading_Script::start() {
  hideLoading();
  stage::Ref<Loading_Script> self(this);
  loadedSub_ = world().sceneLoaded.subscribe([self](const std::string&, int) {
    if (self) self->hideLoading();
  });
}

void Loading_Script::onDestroy() {
  if (loadedSub_) world().sceneLoaded.unsubscribe(loadedSub_);
  loadedSub_ = 0;
}

void Loading_Script::showLoading() {
  if (stage::SceneObject* cam = stage::find("Main Camera"))
    transform().setPosition(cam->transform().position());
  else
    stage::logWarning("Loading screen: no 'Main Camera' to cover; shown where it stands");
  SwitchRender(true);
  stage::logInfo("show loading");
}

void Loading_Script::hideLoading() {
  transform().setPosition({-100, 0, 0});
  SwitchRender(false);
  stage::logInfo("hide loading");
}

void Loading_Script::SwitchRender(bool on) {
  isLoading = on;
  for (stage::SceneObject* child : gameObject()->children())
    if (auto* r = child->getComponent<stage::Renderer>()) r->setEnabled(on);
}

stage::Rect Loading_Script::findRect(stage::Rect design) const {
  const float w = static_cast<float>(stage::gui::screenWidth());
  const float h = static_cast<float>(stage::gui::screenHeight());
  return {design.x * w / originalWidth, design.y * h / originalHeight, design.width * w / originalWidth,
          design.height * h / originalHeight};
}

stage::Rect Loading_Script::labelRect() const {
  // The y is half the design width, as the art was laid out.
  return findRect({originalWidth * 0.5f - 350, originalWidth * 0.5f, 700, 300});
}

stage::GuiStyle Loading_Script::labelStyle() {
  stage::GuiStyle s = stage::gui::labelStyle();
  if (!fontLoaded_) {  // a missing font is reported once, not every frame
    fontLoaded_ = true;
    font_ = stage::Font::load("Fonts/Chalkboard");
  }
  if (font_) s.font = font_;
  s.alignment = stage::TextAnchor::UpperCenter;
  s.textColor = stage::Color::white();
  s.fontSize = static_cast<int>(static_cast<float>(stage::gui::screenHeight()) / originalHeight * 44);
  return s;
}

void Loading_Script::onGUI() {
  if (!isLoading) return;
  stage::gui::label(labelRect(), kLabel, labelStyle());
}

}  // namespace rhymes
