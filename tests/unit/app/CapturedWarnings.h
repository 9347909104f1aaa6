#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace quillvoce::test {

// Collects the warnings the code under test writes (instead of letting them reach stderr) for one scope.
class CapturedWarnings {
  public:
    CapturedWarnings() : previous_(qInstallMessageHandler(&CapturedWarnings::collect)) { lines().clear(); }
    ~CapturedWarnings() { qInstallMessageHandler(previous_); }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    const QStringList& all() const { return lines(); }

  private:
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }

    QtMessageHandler previous_;
};

} // namespace quillvoce::test
