/*
 * Defines the TLobSessionForm members. The constructor makes the session and the executor at once,
 * so they exist before the dialog's BuildTaskLayout binds them together. Execute and ExecuteTask
 * build TForm on the stack over the active window and fill it inside PrepareUnlessStopped, so a
 * user's Stop during filling leaves the dialog unshown.
 */
#pragma once
// The members of TLobSessionForm (ui/LobTaskForm.h), for the source file of
// each dialog to instantiate with its own session and executor.

#include "conversion/sessions/TaskSession.h"
#include "tasks/SessionExecutor.h"
#include "ui/taskdialogs/LobTaskForm.h"

#include <QApplication>

template <class TForm, class TSession, class TExecutor>
TLobSessionForm<TForm, TSession, TExecutor>::TLobSessionForm(QWidget *parent,
                                                             const TTaskFormLook &look)
    : TLobTaskForm(parent, look), FSession(std::make_unique<TSession>()),
      FExecutor(std::make_unique<TExecutor>()) {}

template <class TForm, class TSession, class TExecutor>
TLobSessionForm<TForm, TSession, TExecutor>::~TLobSessionForm() = default;

template <class TForm, class TSession, class TExecutor>
void TLobSessionForm<TForm, TSession, TExecutor>::Execute(const QString &schema,
                                                          const QString &table) {
  TForm form(QApplication::activeWindow());
  if (PrepareUnlessStopped([&] {
        form.InitForm();
        // The preset follows InitForm, because the schema and table must already be listed to be
        // selected.
        form.SelectTable(schema, table);
      }))
    form.exec();
}

template <class TForm, class TSession, class TExecutor>
void TLobSessionForm<TForm, TSession, TExecutor>::ExecuteTask(const QString &fileName) {
  TForm form(QApplication::activeWindow());
  if (PrepareUnlessStopped([&] {
        form.InitForm();
        // The task is loaded after InitForm, so SessionToForm finds the lists it selects in
        // already filled.
        form.LoadTask(fileName);
      }))
    form.exec();
}

template <class TForm, class TSession, class TExecutor>
TTaskSession &TLobSessionForm<TForm, TSession, TExecutor>::TaskSession() const {
  return *FSession;
}

template <class TForm, class TSession, class TExecutor>
TSessionExecutor &TLobSessionForm<TForm, TSession, TExecutor>::TaskExecutor() const {
  return *FExecutor;
}
