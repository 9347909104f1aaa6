#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace quillvoce {

// What the floating card shows and the state it redraws from. The dictation sets the level and the
// elapsed time; the card's buttons call the three callbacks.
class OverlayModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)

  public:
    class Phase {
      public:
        enum class Kind { success, message, recovery, recording, transcribing };

        static Phase success(QString text) { return {Kind::success, std::move(text), false}; }
        static Phase message(QString text, bool isError) { return {Kind::message, std::move(text), isError}; }
        static Phase recovery(QString reason) { return {Kind::recovery, std::move(reason), false}; }
        static Phase recording() { return {Kind::recording, {}, false}; }
        static Phase transcribing() { return {Kind::transcribing, {}, false}; }

        Kind kind() const { return kind_; }
        // The text of success, message and recovery; empty for the others.
        const QString& text() const { return text_; }
        bool isError() const { return isError_; }
        bool carriesText() const {
            return kind_ == Kind::success || kind_ == Kind::message || kind_ == Kind::recovery;
        }
        // The same phase saying `text` instead.
        Phase withText(QString text) const { return {kind_, std::move(text), isError_}; }

        bool operator==(const Phase&) const = default;

      private:
        Phase(Kind kind, QString text, bool isError)
            : kind_(kind), text_(std::move(text)), isError_(isError) {}

        Kind kind_;
        QString text_;
        bool isError_;
    };

    using QObject::QObject;

    float level() const { return level_; }
    void setLevel(float level);
    double elapsed() const { return elapsed_; }
    void setElapsed(double seconds);

    std::function<void()> onStop = [] {};
    std::function<void()> onCopy = [] {};
    std::function<void()> onDismiss = [] {};

    // The card's buttons.
    Q_INVOKABLE void stop() { onStop(); }
    Q_INVOKABLE void copy() { onCopy(); }
    Q_INVOKABLE void dismiss() { onDismiss(); }

  signals:
    void levelChanged();
    void elapsedChanged();

  private:
    float level_ = 0.0f;
    double elapsed_ = 0.0;
};

} // namespace quillvoce
