// A test application that records which of its operations the framework
// calls, and a fixture that gives each test a fresh one and an empty queue.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/UError.h"
#include "shell/CApplication.h"
#include "shell/UApplication.h"
#include "shell/UDocumentList.h"

class CRecordingApp : public CApplication {
 public:
  std::vector<std::string> calls;
  bool recordOnlyQuit = true;  // false: the base QuitRequested runs too
  bool throwInHandleError = false;
  SError lastError{};

  void QuitRequested() override {
    calls.push_back("QuitRequested");
    if (!recordOnlyQuit) CApplication::QuitRequested();
  }
  void HandleCommand(uint32_t command, const void* data) override {
    calls.push_back("HandleCommand " + std::to_string(command) + " " +
                    static_cast<const char*>(data));
    CApplication::HandleCommand(command, data);
  }
  void HandleError(const SError& err) override {
    lastError = err;
    calls.push_back("HandleError " + std::to_string(err.type) + "/" + std::to_string(err.id));
    // The error raised here is 1/3: were it posted again, it would arrive
    // here once more and show in calls (rather than loop for ever).
    if (throwInHandleError && !(err.type == errorType_Misc && err.id == 3))
      UError::Raise(errorType_Misc, 3, "Test", 1);
  }
  void HandleTimer(TTimer timer) override {
    calls.push_back(timer ? "HandleTimer" : "HandleTimer nil");
  }
  void OpenDocuments() override {
    calls.push_back("OpenDocuments");
    CApplication::OpenDocuments();
  }
  void OpenDocument(TFSRef) override { calls.push_back("OpenDocument"); }
  void HandleMessage37() override { calls.push_back("HandleMessage37"); }
  void HandleWindowCommand(void*, const void*) override { calls.push_back("HandleWindowCommand"); }
  void HandleMessage(void* object, uint32_t code, const void* data, uint32_t size) override {
    if (code == msgOpenURL)
      calls.push_back("URL " + std::string(static_cast<const char*>(data), size));
    CApplication::HandleMessage(object, code, data, size);
  }
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UDocumentList::Clear();
    UApplication::ResetQuit();
    app = new CRecordingApp;
  }
  void TearDown() override {
    delete app;
    while (UMessageSys::Execute(UApplication::GetMessageSys())) {
    }
    UApplication::ResetQuit();
  }
  CRecordingApp* app = nullptr;
};
