#include "plugin/Utilities.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "plugin/PluginManager.h"
#include "plugin/Storage.h"

namespace TorvaPlugin {

namespace {

bool succeeded(const Utilities::Response& r) { return r && r->isDone() && r->error().empty(); }

template <class F, class... A>
void report(const char* what, F& f, A&&... args) {
  try {
    if (f) f(std::forward<A>(args)...);
  } catch (const std::exception& e) {
    stage::logException(what, e);
  }
}

}  // namespace

stage::TaskHandle Utilities::StartResumable(stage::Task task) {
  PluginManager* root = PluginManager::Instance;
  if (!root || root->destroyed()) {
    stage::logError("Utilities: no PluginManager to run the task on; it does not run");
    return {};
  }
  return root->startTask(std::move(task), "Utilities");
}

stage::TaskHandle Utilities::GetDataFromCacheOrInternetOrAssets(std::string server, std::string path,
                                                                ResponseAction action) {
  return StartResumable(fetch(std::move(server), std::move(path), std::move(action)));
}

stage::Task Utilities::fetch(std::string server, std::string path, ResponseAction action) {
  const auto cacheFile = Storage::inside(stage::Paths::persistentDataPath(), path, "GetDataFromCacheOrInternetOrAssets");
  if (!cacheFile) {
    report("GetDataFromCacheOrInternetOrAssets callback", action, Response{});
    co_return;
  }
  // 1. the cache
  std::string url = stage::pathToFileUrl(*cacheFile);
  PluginManager::Log("Downloading from " + url);
  Response response = stage::WebRequest::get(url);
  co_await response->wait();
  if (succeeded(response)) {
    report("GetDataFromCacheOrInternetOrAssets callback", action, response);
    co_return;
  }
  PluginManager::Log(response->error());
  PluginManager::Log("File not found at " + cacheFile->string());

  // 2. the network, when the device has one
  if (stage::device().internetReachability != stage::NetworkReachability::NotReachable) {
    url = server + "/" + path;
    PluginManager::Log("Downloading from " + url);
    response = stage::WebRequest::get(url);
    co_await response->wait();
    if (succeeded(response)) {
      // 3. kept for the next fetch; a failed write still hands over what was fetched
      SaveDataInPersistantStorage(path, response->data());
      report("GetDataFromCacheOrInternetOrAssets callback", action, response);
      co_return;
    }
    PluginManager::Log(response->error());
  }

  // 4. the copy packaged with the app
  url = stage::pathToFileUrl(stage::Paths::streamingAssetsDir() / path);
  PluginManager::Log("Downloading from " + url);
  response = stage::WebRequest::get(url);
  co_await response->wait();
  if (succeeded(response)) {
    report("GetDataFromCacheOrInternetOrAssets callback", action, response);
    co_return;
  }
  PluginManager::Log(response->error());
  report("GetDataFromCacheOrInternetOrAssets callback", action, Response{});
}

stage::Task Utilities::GET(std::string url, ResponseAction action) {
  Response response = stage::WebRequest::get(url);
  PluginManager::Log("Sending GET request to " + url);
  co_await response->wait();
  report("GET callback", action, response);
}

void Utilities::SendGetRequest(std::string url, ResponseAction action) {
  StartResumable(GET(std::move(url), std::move(action)));
}

bool Utilities::SaveDataInPersistantStorage(const std::string& pathInStorage, const std::vector<std::uint8_t>& data) {
  const auto file = Storage::inside(stage::Paths::persistentDataPath(), pathInStorage, "SaveDataInPersistantStorage");
  if (!file) return false;
  std::string error;
  if (!Storage::writeAtomically(*file, data.data(), data.size(), error)) {
    stage::logError("SaveDataInPersistantStorage: " + pathInStorage + " not saved: " + error);
    return false;
  }
  PluginManager::Log("Saved " + pathInStorage);
  return true;
}

bool Utilities::SaveTextInPersistantStorage(const std::string& pathInStorage, const std::string& content) {
  const auto file = Storage::inside(stage::Paths::persistentDataPath(), pathInStorage, "SaveTextInPersistantStorage");
  if (!file) return false;
  std::string error;
  if (!Storage::writeAtomically(*file, reinterpret_cast<const std::uint8_t*>(content.data()), content.size(), error)) {
    stage::logError("SaveTextInPersistantStorage: " + pathInStorage + " not saved: " + error);
    return false;
  }
  PluginManager::Log("Saved " + pathInStorage);
  return true;
}

std::vector<std::string> Utilities::ProbeAddresses() {
  const std::string text = stage::buildConfig().getString("net.probes");
  std::vector<std::string> out;
  if (text.empty()) return out;
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_string()) {
    out.push_back(j.get<std::string>());
  } else if (j.is_array()) {
    for (const auto& item : j)
      if (item.is_string() && !item.get<std::string>().empty()) out.push_back(item.get<std::string>());
  } else {
    out.push_back(text);  // a single address given on the command line
  }
  return out;
}

void Utilities::CheckInternetConnection(std::function<void(bool)> action) {
  StartResumable(probe(ProbeAddresses(), std::move(action)));
}

stage::Task Utilities::probe(std::vector<std::string> probes, std::function<void(bool)> action) {
  for (const std::string& url : probes) {
    Response response = stage::WebRequest::get(url);
    co_await response->wait();
    if (succeeded(response)) {
      report("CheckInternetConnection callback", action, true);
      co_return;
    }
  }
  report("CheckInternetConnection callback", action, false);
}

}  // namespace TorvaPlugin
