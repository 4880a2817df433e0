#pragma once
// How the SSH layer reports what happens on its relay thread (connections
// accepted, channels refused, the session lost). The sink is called from that
// thread and must be safe to call from it.

#include <QString>
#include <functional>

enum class TSshLogLevel { Debug, Info, Warn, Error };

using TSshLogSink = std::function<void(TSshLogLevel level, const QString &message)>;
