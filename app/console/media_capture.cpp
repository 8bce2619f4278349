#include "app/console/media_capture.h"

#include "app/console/media_answers.h"

#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace kesmora {
namespace {

// The script's mark for a getUserMedia call that has not settled yet.
constexpr int kWaiting = 4;

const QString kScriptName = QStringLiteral("kesmora-capture");

// In the page's own world, where its getUserMedia calls are. Frames of the same origin
// keep their tracks in the top frame's list, which is what the poll reads. The names
// are made read-only so that the page's own scripts do not replace them by accident.
const char kScript[] = R"JS((function () {
  'use strict';
  if (typeof MediaDevices === 'undefined' || window.__kesmoraCapture) return;
  let list = null;
  try { list = window.top.__kesmoraCapture; } catch (e) { list = null; }
  if (!list) {
    const tracks = [];
    let waiting = 0;
    list = Object.freeze({
      add(track) { tracks.push(track); },
      stop(kinds) {
        tracks.forEach((t) => { if ((t.kind === 'audio' ? 1 : 2) & kinds) t.stop(); });
      },
      wait(delta) { waiting += delta; },
      kinds() {
        let kinds = waiting > 0 ? 4 : 0;
        for (let i = tracks.length - 1; i >= 0; --i) {
          if (tracks[i].readyState !== 'live') { tracks.splice(i, 1); continue; }
          kinds |= tracks[i].kind === 'audio' ? 1 : 2;
        }
        return kinds;
      }
    });
  }
  Object.defineProperty(window, '__kesmoraCapture', {value: list});
  const keep = (stream) => { stream.getTracks().forEach((t) => list.add(t)); return stream; };
  const original = MediaDevices.prototype.getUserMedia;
  Object.defineProperty(MediaDevices.prototype, 'getUserMedia', {value: function (c) {
    list.wait(1);
    const done = () => list.wait(-1);
    return original.call(this, c).then((s) => { done(); return keep(s); },
                                       (e) => { done(); throw e; });
  }});
  const legacy = Navigator.prototype.webkitGetUserMedia;
  if (legacy) {
    Object.defineProperty(Navigator.prototype, 'webkitGetUserMedia', {value: function (c, ok, no) {
      list.wait(1);
      return legacy.call(this, c,
                         (s) => { list.wait(-1); keep(s); if (ok) ok(s); },
                         (e) => { list.wait(-1); if (no) no(e); });
    }});
  }
  const clone = MediaStreamTrack.prototype.clone;
  Object.defineProperty(MediaStreamTrack.prototype, 'clone', {value: function () {
    const copy = clone.call(this);
    list.add(copy);
    return copy;
  }});
})();)JS";

} // namespace

MediaCapture::MediaCapture(QObject* parent) : QObject(parent) {
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &MediaCapture::Poll);
}

void MediaCapture::Prepare(QWebEnginePage* page) {
    QWebEngineScript script;
    script.setName(kScriptName);
    script.setSourceCode(QString::fromLatin1(kScript));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    page->scripts().insert(script);
}

void MediaCapture::Granted(QWebEnginePage* page, int kinds) {
    if (!pages_.contains(page)) {
        connect(page, &QObject::destroyed, this, [this, page] { Set(page, 0); });
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
                [this, page] { Set(page, 0); });
    }
    Watch& watch = pages_[page];
    // An answer to a question asked before this grant may predate the new call.
    ++watch.grant;
    Set(page, watch.kinds | kinds);
}

void MediaCapture::Set(QWebEnginePage* page, int kinds) {
    if (kinds != 0) {
        pages_[page].kinds = kinds;
    } else if (pages_.remove(page) > 0) {
        disconnect(page, nullptr, this, nullptr);
    }
    Update();
}

void MediaCapture::Poll() {
    // By key: an answer may come at once (a discarded page) and change the table.
    for (QWebEnginePage* page : pages_.keys()) {
        const auto watch = pages_.find(page);
        // One question at a time: a renderer that does not answer gets no pile of them.
        if (watch == pages_.end() || watch->asking)
            continue;
        watch->asking = true;
        Ask(page, watch->grant);
    }
}

void MediaCapture::Ask(QWebEnginePage* page, int grant) {
    const QPointer<MediaCapture> self(this);
    page->runJavaScript(
        QStringLiteral("window.__kesmoraCapture ? window.__kesmoraCapture.kinds() : -1"),
        QWebEngineScript::MainWorld, [self, page, grant](const QVariant& result) {
            if (self)
                self->Answered(page, grant, result);
        });
}

void MediaCapture::Answered(QWebEnginePage* page, int grant, const QVariant& result) {
    const auto it = pages_.find(page);
    if (it == pages_.end())
        return;
    it->asking = false;
    bool number = false;
    const int kinds = result.toInt(&number);
    if (it->grant != grant || !number || kinds < 0)
        return;
    // A call still waiting for its device keeps what the page had.
    const int kept = (kinds & kWaiting) != 0 ? it->kinds : 0;
    Set(page, kept | (kinds & (kMicrophone | kCamera)));
}

void MediaCapture::Stop(int kinds) {
    const QString script =
        QStringLiteral("window.__kesmoraCapture && window.__kesmoraCapture.stop(%1)").arg(kinds);
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        it.key()->runJavaScript(script, QWebEngineScript::MainWorld);
}

void MediaCapture::Update() {
    int kinds = 0;
    for (const Watch& watch : std::as_const(pages_))
        kinds |= watch.kinds;
    if (pages_.isEmpty())
        poll_.stop();
    else if (!poll_.isActive())
        poll_.start();
    if (kinds == kinds_)
        return;
    kinds_ = kinds;
    emit changed(kinds_);
}

} // namespace kesmora
