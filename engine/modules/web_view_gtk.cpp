// The web view as a WebKitGTK window: the module libstage_webview_gtk.so, built only where
// WebKitGTK was found and loaded by the first view asked for.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "engine/platform/web_view_module.h"

namespace stage {
namespace {

// The engine's side: its log and navigation rules.
const WebViewHost* host = nullptr;

void logInfo(std::string_view text) { host->log(LogLevel::Info, text); }
void logWarning(std::string_view text) { host->log(LogLevel::Warning, text); }

enum class GtkState { NotStarted, Up, Failed };
GtkState gtkState = GtkState::NotStarted;

bool startGtk(std::string& why) {
  if (gtkState == GtkState::NotStarted) {
    // The view draws through shared memory: no GL context of its own on the app's thread,
    // where the app's window keeps its own current.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // The app's number formats stay as they are: GTK must not switch the process's locale.
    gtk_disable_setlocale();
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    gtkState = display && gtk_init_check(nullptr, nullptr) ? GtkState::Up : GtkState::Failed;
  }
  if (gtkState == GtkState::Failed) why = "GTK cannot start (no display)";
  return gtkState == GtkState::Up;
}

class GtkWebView final : public WebView {
 public:
  explicit GtkWebView(const WebViewPlacement& where) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), where.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), where.width, where.height);
    gtk_window_move(GTK_WINDOW(window_), where.x, where.y);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    // Nothing of a session outlives the view: no cookies or storage on disk.
    context_ = webkit_web_context_new_ephemeral();
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebView::onDecide), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebView::onLoadChanged), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWebView::onDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkWebView::onKey), this);
    gtk_widget_show(GTK_WIDGET(view_));
  }

  ~GtkWebView() override {
    if (idle_) g_source_remove(idle_);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    g_object_unref(context_);
  }

  void setNavigation(Navigation hook) override { hook_ = std::move(hook); }
  void setClosed(Closed hook) override { closed_ = std::move(hook); }

  void load(const std::string& url) override {
    if (auto why = host->refusalReason(url)) {
      logWarning("Web view: refused '" + url + "': " + *why);
      return;
    }
    if (deciding_) {
      // Not from inside a decision: the next turn of the loop loads it.
      pending_ = url;
      if (!idle_) idle_ = g_idle_add(&GtkWebView::onIdle, this);
      return;
    }
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void show() override {
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  }
  void hide() override { gtk_widget_hide(window_); }
  bool visible() const override { return gtk_widget_get_visible(window_); }

  std::string address() const override { return committed_; }

  void runScript(const std::string& script) override {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

 private:
  static gboolean onDecide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // what arrives, not where it goes
    auto* self = static_cast<GtkWebView*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !self->approved_.empty() &&
        address == self->approved_) {
      // The address a previous answer sent the view to.
      self->approved_.clear();
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    self->deciding_ = true;
    const NavigationVerdict v = host->decide(self->hook_, address);
    self->deciding_ = false;
    if (v.kind == NavigationVerdict::Kind::Go && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    // A new window opens in this one; an answer elsewhere goes there instead.
    if (v.kind != NavigationVerdict::Kind::Cancel) {
      self->approved_ = v.address;
      self->deciding_ = true;
      self->load(v.address);
      self->deciding_ = false;
    }
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const gchar* uri = webkit_web_view_get_uri(view);
    static_cast<GtkWebView*>(data)->committed_ = uri ? uri : "";
  }

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkWebView*>(data)->closeByUser("its window");
    return TRUE;
  }

  // The Back key (Escape) closes the view, as the window's close button does.
  static gboolean onKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    if (key->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkWebView*>(data)->closeByUser("the Back key");
    return TRUE;
  }

  // Hides the window and tells the hook, once per showing.
  void closeByUser(const char* how) {
    if (!gtk_widget_get_visible(window_)) return;
    logInfo(std::string("Web view closed by ") + how);
    gtk_widget_hide(window_);
    if (closed_) closed_();
  }

  static gboolean onIdle(gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    self->idle_ = 0;
    std::string url;
    url.swap(self->pending_);
    if (!url.empty()) webkit_web_view_load_uri(self->view_, url.c_str());
    return G_SOURCE_REMOVE;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Navigation hook_;
  Closed closed_;
  bool deciding_ = false;
  std::string pending_;   // a load asked for during a decision
  std::string approved_;  // the address an answer sent the view to, let through once
  std::string committed_;  // the page shown
  guint idle_ = 0;
};

std::unique_ptr<WebView> create(const WebViewPlacement& where, std::string& why) {
  if (!startGtk(why)) return nullptr;
  logInfo("Web view: a WebKitGTK window at " + std::to_string(where.x) + "," + std::to_string(where.y) + ", " +
          std::to_string(where.width) + "x" + std::to_string(where.height));
  return std::make_unique<GtkWebView>(where);
}

void pump() {
  if (gtkState != GtkState::Up) return;
  // Whatever is ready, without waiting; a bound keeps a busy page from holding the frame.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace
}  // namespace stage

extern "C" __attribute__((visibility("default"))) const stage::WebViewModule* stage_web_view_module(
    const stage::WebViewHost* engine) {
  static const stage::WebViewModule module{stage::kWebViewModuleVersion, &stage::create, &stage::pump};
  if (!engine || engine->version != stage::kWebViewModuleVersion) return nullptr;
  stage::host = engine;
  return &module;
}
