#pragma once
// Network and storage operations for plug-in code that is not a component. Everything that
// waits runs as a task on the plug-in root; results come back through callbacks on the frame loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"

namespace stage {
class WebRequest;
}

namespace TorvaPlugin {

class Utilities {
 public:
  // A completed request; nullptr stands for none.
  using Response = std::shared_ptr<stage::WebRequest>;
  using ResponseAction = std::function<void(Response)>;

  // Starts the task on the plug-in root; an empty handle (and a log line) without a root.
  static stage::TaskHandle StartResumable(stage::Task task);

  // The resource `path` from the cache in the persistent folder, else from `server` + "/" +
  // `path` (stored in the cache), else from the packaged assets; action runs once, with
  // nullptr when all three fail. A path that would leave its folder is refused (nullptr).
  static stage::TaskHandle GetDataFromCacheOrInternetOrAssets(std::string server, std::string path,
                                                             ResponseAction action);
  // A GET of url whose response goes to action, also on failure; not started.
  static stage::Task GET(std::string url, ResponseAction action);
  // Starts GET(url, action) on the root.
  static void SendGetRequest(std::string url, ResponseAction action);

  // Replace persistent folder / pathInStorage as a whole (write aside, then rename); the folder
  // must exist. false, with a log line, when the path is refused or the write fails.
  static bool SaveDataInPersistantStorage(const std::string& pathInStorage, const std::vector<std::uint8_t>& data);
  static bool SaveTextInPersistantStorage(const std::string& pathInStorage, const std::string& content);

  // Requests the probe addresses (build setting net.probes, a JSON list) one after another and
  // reports true at the first success, false when all fail or none is set.
  static void CheckInternetConnection(std::function<void(bool)> action);
  // The probe addresses from the build settings.
  static std::vector<std::string> ProbeAddresses();

 private:
  static stage::Task fetch(std::string server, std::string path, ResponseAction action);
  static stage::Task probe(std::vector<std::string> probes, std::function<void(bool)> action);
};

}  // namespace TorvaPlugin
