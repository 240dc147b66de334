// A test with a document application of its own. At its end every document
// still open is closed, its book first, before the application goes.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"

namespace lt::test {

class DocumentAppFixture : public ::testing::Test {
 protected:
  void SetUp() override { app = std::make_unique<DocumentApp>(); }
  void TearDown() override {
    CloseEveryDocument();
    app.reset();
  }
  void CloseEveryDocument() {
    while (app->GetDocumentCount() > 0) {
      MyDocument* d = app->GetDocumentAt(0);
      d->GetMainframe()->CloseBook(true);
      d->CloseDocument();
    }
  }

  std::unique_ptr<DocumentApp> app;
};

}  // namespace lt::test
