#pragma once
// A rhyme-menu thumbnail for a rhyme that comes in a content bundle: shown when the bundle is
// already downloaded or the content server (build setting net.contentServer) lists it in
// bundles/index.json; a tap downloads it with "Loading N%" on the loading overlay, then opens
// its scene as the other thumbnails open theirs.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class Text;
}
namespace TorvaPlugin {
class AssetManager;
}

namespace rhymes {

class BundleThumbScript : public stage::Component {
 public:
  static void describe(stage::Describe<BundleThumbScript>& d);

  std::string bundleName;                      // the bundle's file name on the server
  std::string sceneName;                       // the scene it holds
  stage::Ref<stage::SceneObject> thumbnail;    // collider and picture; inactive until offered
  stage::Ref<stage::SceneObject> badge;        // shown while the bundle is still to be fetched
  stage::Ref<stage::SceneObject> loadingtxt;   // the menu's loading overlay
  stage::Ref<stage::Text> loadingWords;        // its text
  std::vector<stage::Ref<stage::SceneObject>> makeRoom;  // moved by roomShift while the thumbnail shows
  stage::Vec3 roomShift;

  void start() override;
  void update() override;

  // What the menu knows about the bundle now.
  enum class State { Hidden, Downloadable, Downloaded, Opening };
  State state() const { return state_; }

  // The manager whose bundle is open: kept for the run, so its scene can be left and opened again.
  static std::shared_ptr<TorvaPlugin::AssetManager>& opened();

 private:
  stage::Task askServer(std::string listAddress);
  stage::Task openBundle();
  void show(State state);
  void setWords(const std::string& words);
  State state_ = State::Hidden;
  bool roomMade_ = false;
};

}  // namespace rhymes
