// A text field in a window of its own, standing in for the application someone dictates into: a
// separate X client, focused by the window manager like any new window. It writes its window's id once
// it is shown ("window <id>"), then its whole text after every change ("text <text>"), one per line.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTextStream out(stdout);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Typing target"));
    QObject::connect(&editor, &QPlainTextEdit::textChanged, [&] {
        out << "text " << editor.toPlainText().replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    });
    editor.showMaximized();
    out << "window " << editor.winId() << Qt::endl;
    return application.exec();
}
