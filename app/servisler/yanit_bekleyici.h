#pragma once

// One wait on a network reply: for its head, more bytes or its end, or for a time
// (sureMs <= 0: no limit of ours; the manager's transfer time-out still holds). Used as
// `YanitBekleyici b{reply, ms}; co_await std::move(b);`, after which the reply's state is
// looked at again: a wake says only that something may have changed. Resumes once.
//
// The waiting coroutine is resumed on a later turn of the event loop, never inside the
// reply's own signal: a reply emits finished() from inside abort() (its transfer time-out
// aborts it that way) and goes on touching itself once the signal returns, so a
// coroutine resumed right there must not abort the reply again, nor end and delete it
// with its manager. UI thread.

#include "cekirdek/saat.h"

#include <QMetaObject>

#include <coroutine>
#include <memory>

class QNetworkReply;

namespace kavilo {

struct YanitBekleyici {
  QNetworkReply *r;
  qint64 sureMs;
  std::unique_ptr<Zamanlayici> z = {};
  QMetaObject::Connection c1 = {}, c2 = {}, c3 = {};
  std::coroutine_handle<> h = {};
  bool tamam = false;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> hh);
  void await_resume() const noexcept {}
  void uyan();
};

} // namespace kavilo
