#include "plugin/bridge/jni/JniBridge.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "engine/core/log.h"

namespace TorvaPlugin::Bridge::Jni {

namespace {
JavaVM* vm_ = nullptr;
ActivityProvider activity_;
jclass callbackClass_ = nullptr;
jmethodID callbackInit_ = nullptr;

// Requests whose callback the Java side may still answer, by id (never a raw pointer in Java).
std::mutex requestsMutex;
std::map<jlong, AnswerHandler>& requests() {
  static std::map<jlong, AnswerHandler> map;
  return map;
}
std::atomic<jlong> nextRequest{1};

// UTF-8 to Java's UTF-16 and back (the VM's own "modified UTF-8" mangles characters past U+FFFF).
jstring toJava(JNIEnv* e, const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
      ++i;
    } else {
      cp = len == 1 ? c : c & (0xFF >> (len + 1));
      bool ok = true;
      for (int k = 1; k < len; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d >> 6) != 0x2) ok = false;
        cp = (cp << 6) | (d & 0x3F);
      }
      if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
      i += ok ? len : 1;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return e->NewString(reinterpret_cast<const jchar*>(out.data()), static_cast<jsize>(out.size()));
}

std::string fromJava(JNIEnv* e, jstring s) {
  if (!s) return {};
  const jsize n = e->GetStringLength(s);
  const jchar* chars = e->GetStringChars(s, nullptr);
  std::string out;
  for (jsize i = 0; i < n; ++i) {
    char32_t cp = chars[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < n && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[++i] - 0xDC00);
    else if (cp >= 0xD800 && cp < 0xE000)
      cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  e->ReleaseStringChars(s, chars);
  return out;
}

// Logs and clears a pending Java exception; true when there was one.
bool failed(JNIEnv* e, const std::string& what) {
  if (!e->ExceptionCheck()) return false;
  jthrowable t = e->ExceptionOccurred();
  e->ExceptionClear();
  std::string text = "(no message)";
  if (t) {
    jclass cls = e->GetObjectClass(t);
    jmethodID toString = e->GetMethodID(cls, "toString", "()Ljava/lang/String;");
    if (toString) {
      auto s = static_cast<jstring>(e->CallObjectMethod(t, toString));
      if (!e->ExceptionCheck()) text = fromJava(e, s);
      e->ExceptionClear();
    }
  }
  stage::logError("Native dialog bridge: " + what + ": " + text);
  return true;
}

// Called by DialogCallback.onButtonTapped on the library's thread.
void JNICALL nativeTapped(JNIEnv* e, jclass, jlong request, jstring btn) {
  AnswerHandler handler;
  {
    std::lock_guard lock(requestsMutex);
    auto it = requests().find(request);
    if (it == requests().end()) return;
    handler = it->second;  // an answer may come again; the request stays
  }
  postAnswer(std::move(handler), fromJava(e, btn));
}

// A new DialogCallback (local reference) for the handler.
jobject makeCallback(JNIEnv* e, AnswerHandler handler) {
  const jlong id = nextRequest++;
  {
    std::lock_guard lock(requestsMutex);
    requests()[id] = std::move(handler);
  }
  return e->NewObject(callbackClass_, callbackInit_, id);
}

// Calls a void member of the plug-in object; args are local references, released after.
void callPlugin(const char* name, const char* signature, std::initializer_list<jobject> args) {
  JNIEnv* e = env();
  if (!e || !callbackClass_) {
    stage::logError(std::string("Native dialog bridge: ") + name + ": no Java VM attached");
    return;
  }
  jobject plugin = UI::NativePluginManager::PluginInstance(e);
  if (plugin) {
    jclass cls = UI::NativePluginManager::PluginClass(e);
    jmethodID m = e->GetMethodID(cls, name, signature);
    if (!failed(e, std::string("no method ") + name + signature) && m) {
      std::vector<jvalue> values;
      for (jobject a : args) values.push_back(jvalue{.l = a});
      e->CallVoidMethodA(plugin, m, values.data());
      failed(e, name);
    }
  }
  for (jobject a : args)
    if (a) e->DeleteLocalRef(a);
}

jobjectArray stringArray(JNIEnv* e, const std::vector<std::string>& strings) {
  jclass stringClass = e->FindClass("java/lang/String");
  jobjectArray arr = e->NewObjectArray(static_cast<jsize>(strings.size()), stringClass, nullptr);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    jstring s = toJava(e, strings[i]);
    e->SetObjectArrayElement(arr, static_cast<jsize>(i), s);
    e->DeleteLocalRef(s);
  }
  e->DeleteLocalRef(stringClass);
  return arr;
}

constexpr const char* kArrayAndCallback = "([Ljava/lang/String;Lcom/torva/vell/AlertViewCallback;)V";
constexpr const char* kTwoStringsAndCallback =
    "(Ljava/lang/String;Ljava/lang/String;Lcom/torva/vell/AlertViewCallback;)V";
}  // namespace

bool attach(JavaVM* vm, ActivityProvider currentActivity) {
  vm_ = vm;
  activity_ = std::move(currentActivity);
  JNIEnv* e = env();
  if (!e) return false;
  jclass local = e->FindClass("org/rhymes/bridge/DialogCallback");
  if (failed(e, "org.rhymes.bridge.DialogCallback") || !local) return false;
  if (callbackClass_) e->DeleteGlobalRef(callbackClass_);
  callbackClass_ = static_cast<jclass>(e->NewGlobalRef(local));
  e->DeleteLocalRef(local);
  callbackInit_ = e->GetMethodID(callbackClass_, "<init>", "(J)V");
  JNINativeMethod tapped{const_cast<char*>("nativeTapped"), const_cast<char*>("(JLjava/lang/String;)V"),
                         reinterpret_cast<void*>(&nativeTapped)};
  e->RegisterNatives(callbackClass_, &tapped, 1);
  return !failed(e, "registering DialogCallback.nativeTapped") && callbackInit_;
}

JNIEnv* env() {
  if (!vm_) return nullptr;
  JNIEnv* e = nullptr;
  if (vm_->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) == JNI_OK) return e;
  if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) return nullptr;
  return e;
}

std::size_t openCallbacks() {
  std::lock_guard lock(requestsMutex);
  return requests().size();
}

void JniBridge::showDialog(const std::vector<std::string>& strings, AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showDialog", kArrayAndCallback, {});
  callPlugin("showDialog", kArrayAndCallback, {stringArray(e, strings), makeCallback(e, std::move(handler))});
}

void JniBridge::showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showParentalDialog", kArrayAndCallback, {});
  callPlugin("showParentalDialog", kArrayAndCallback, {stringArray(e, strings), makeCallback(e, std::move(handler))});
}

void JniBridge::showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl,
                                  AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showConsentDialog", kTwoStringsAndCallback, {});
  callPlugin("showConsentDialog", kTwoStringsAndCallback,
             {toJava(e, serviceUrl), toJava(e, privacyUrl), makeCallback(e, std::move(handler))});
}

void JniBridge::showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) {
  JNIEnv* e = env();
  if (!e) return callPlugin("showConsentUpdateDialog", kTwoStringsAndCallback, {});
  callPlugin("showConsentUpdateDialog", kTwoStringsAndCallback,
             {toJava(e, url), toJava(e, status), makeCallback(e, std::move(handler))});
}

void JniBridge::sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) {
  JNIEnv* e = env();
  if (!e) return callPlugin("sendEmail", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", {});
  callPlugin("sendEmail", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
             {toJava(e, body), toJava(e, subject), toJava(e, sendTo)});
}

}  // namespace TorvaPlugin::Bridge::Jni

namespace TorvaPlugin::UI {

namespace {
jclass pluginClass_ = nullptr;
jobject pluginInstance_ = nullptr;
std::mutex handlesMutex;
}  // namespace

jclass NativePluginManager::PluginClass(JNIEnv* e) {
  std::lock_guard lock(handlesMutex);
  if (pluginClass_) return pluginClass_;
  std::string path = pluginName;
  for (char& c : path)
    if (c == '.') c = '/';
  jclass local = e->FindClass(path.c_str());
  if (Bridge::Jni::failed(e, std::string("class ") + pluginName) || !local) return nullptr;
  pluginClass_ = static_cast<jclass>(e->NewGlobalRef(local));
  e->DeleteLocalRef(local);
  jfieldID field = e->GetStaticFieldID(pluginClass_, "mainActivity", "Landroid/app/Activity;");
  if (!field) {
    e->ExceptionClear();  // a desktop VM has no android.app.Activity: any object will do
    field = e->GetStaticFieldID(pluginClass_, "mainActivity", "Ljava/lang/Object;");
  }
  if (Bridge::Jni::failed(e, "field mainActivity") || !field) return pluginClass_;
  jobject activity = Bridge::Jni::activity_ ? Bridge::Jni::activity_(e) : nullptr;
  e->SetStaticObjectField(pluginClass_, field, activity);
  if (activity) e->DeleteLocalRef(activity);
  return pluginClass_;
}

jobject NativePluginManager::PluginInstance(JNIEnv* e) {
  jclass cls = PluginClass(e);
  std::lock_guard lock(handlesMutex);
  if (pluginInstance_ || !cls) return pluginInstance_;
  std::string signature = std::string("()L") + pluginName + ";";
  for (char& c : signature)
    if (c == '.') c = '/';
  jmethodID get = e->GetStaticMethodID(cls, "getInstance", signature.c_str());
  if (Bridge::Jni::failed(e, "method getInstance") || !get) return nullptr;
  jobject local = e->CallStaticObjectMethod(cls, get);
  if (Bridge::Jni::failed(e, "getInstance") || !local) return nullptr;
  pluginInstance_ = e->NewGlobalRef(local);
  e->DeleteLocalRef(local);
  return pluginInstance_;
}

void NativePluginManager::reset(JNIEnv* e) {
  std::lock_guard lock(handlesMutex);
  if (pluginInstance_) e->DeleteGlobalRef(pluginInstance_);
  if (pluginClass_) e->DeleteGlobalRef(pluginClass_);
  pluginInstance_ = nullptr;
  pluginClass_ = nullptr;
}

}  // namespace TorvaPlugin::UI
