package com.torva.vell;

import java.util.ArrayList;
import java.util.List;

// Test stand-in for the native library's plug-in: records every call and answers each dialog
// from a thread of its own, as the real library may.
public final class TorvaPlugin {
  public static Object mainActivity;
  public static int getInstanceCalls;
  private static final List<String> calls = new ArrayList<>();
  private static TorvaPlugin instance;

  public static TorvaPlugin getInstance() {
    synchronized (calls) {
      ++getInstanceCalls;
      if (instance == null) instance = new TorvaPlugin();
      return instance;
    }
  }

  public static String[] calls() {
    synchronized (calls) {
      return calls.toArray(new String[0]);
    }
  }

  private static void record(String call) {
    synchronized (calls) {
      calls.add(call);
    }
  }

  private static void answerLater(AlertViewCallback cb, String answer) {
    Thread t = new Thread(() -> cb.onButtonTapped(answer));
    t.start();
  }

  // Answers with the last button label.
  public void showDialog(String[] strings, AlertViewCallback cb) {
    record("showDialog " + String.join("|", strings));
    answerLater(cb, strings[strings.length - 1]);
  }

  public void showParentalDialog(String[] strings, AlertViewCallback cb) {
    record("showParentalDialog " + String.join("|", strings));
    answerLater(cb, "parental:" + strings.length);
  }

  public void showConsentDialog(String serviceUrl, String privacyUrl, AlertViewCallback cb) {
    record("showConsentDialog " + serviceUrl + "|" + privacyUrl);
    answerLater(cb, "consent:" + privacyUrl);
  }

  public void showConsentUpdateDialog(String url, String status, AlertViewCallback cb) {
    record("showConsentUpdateDialog " + url + "|" + status);
    answerLater(cb, "update:" + status);
  }

  public void sendEmail(String body, String subject, String sendTo) {
    record("sendEmail " + body + "|" + subject + "|" + sendTo);
  }
}
