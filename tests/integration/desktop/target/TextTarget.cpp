// A small Qt application to paste into, for the tests of text insertion: a text field, a password field and
// a field that rewrites what it gets, an Edit menu whose Paste item can be disabled, and a mode that reads
// the clipboard only some time after a paste was asked for. It tells the test what happens on standard
// output, one line each: "text <field> <value>" on every change of a field, "paste menu" or "paste key"
// when a paste is asked for.
//
//   quillvoce_text_target [--focus plain|password|reformat] [--paste-disabled] [--no-menu] [--read-delay MS]
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

void report(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// A field that pastes `readDelay` milliseconds after being asked to, as an application busy elsewhere does.
class Field final : public QLineEdit {
  public:
    Field(const QString& name, int readDelay) : readDelay_(readDelay) {
        setObjectName(name);
        setAccessibleName(name);
        connect(this, &QLineEdit::textChanged, this, [this](const QString& value) {
            report(QStringLiteral("text %1 %2").arg(objectName(), value));
        });
    }

    void pasteLater() {
        QTimer::singleShot(readDelay_, this, [this] { insert(QApplication::clipboard()->text()); });
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Paste)) {
            report(QStringLiteral("paste key"));
            pasteLater();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

  private:
    int readDelay_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Text Target"));
    QCommandLineParser options;
    options.addOption({QStringLiteral("focus"), QStringLiteral("Field with the focus."),
                       QStringLiteral("field"), QStringLiteral("plain")});
    options.addOption({QStringLiteral("paste-disabled"), QStringLiteral("Grey out Edit > Paste.")});
    options.addOption({QStringLiteral("no-menu"), QStringLiteral("No menu bar: pastes come as keystrokes.")});
    options.addOption({QStringLiteral("read-delay"), QStringLiteral("Milliseconds before a paste reads."),
                       QStringLiteral("ms"), QStringLiteral("0")});
    options.process(application);
    const int readDelay = options.value(QStringLiteral("read-delay")).toInt();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Text Target"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* plain = new Field(QStringLiteral("plain"), readDelay);
    auto* password = new Field(QStringLiteral("password"), readDelay);
    password->setEchoMode(QLineEdit::Password);
    auto* reformat = new Field(QStringLiteral("reformat"), readDelay);
    // Rewrites whatever it gets in capitals, as a field with a format of its own does.
    QObject::connect(reformat, &QLineEdit::textChanged, reformat,
                     [reformat](const QString& value) { reformat->setText(value.toUpper()); });
    for (Field* field : {plain, password, reformat}) {
        layout->addWidget(field);
    }
    window.setCentralWidget(central);

    window.menuBar()->setVisible(!options.isSet(QStringLiteral("no-menu")));
    window.menuBar()
        ->addMenu(QStringLiteral("&File"))
        ->addAction(QStringLiteral("&Quit"), &application, &QApplication::quit);
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("&Copy"));
    QAction* paste = edit->addAction(QStringLiteral("&Paste"));
    paste->setEnabled(!options.isSet(QStringLiteral("paste-disabled")));
    QObject::connect(paste, &QAction::triggered, [&application] {
        report(QStringLiteral("paste menu"));
        if (auto* field = dynamic_cast<Field*>(application.focusWidget())) {
            field->pasteLater();
        }
    });

    window.resize(480, 200);
    window.show();
    const QString focus = options.value(QStringLiteral("focus"));
    for (Field* field : {plain, password, reformat}) {
        if (field->objectName() == focus) {
            field->setFocus();
        }
    }
    report(QStringLiteral("ready"));
    return application.exec();
}
