#include "QtPrinters.h"
#include "QuillvoceProgram.h"
#include "app/models/ModelStore.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace quillvoce {
namespace {

// The models folder replaced by a symbolic link to a folder elsewhere (the user's models moved to another
// disk, or anything else). The models there stay usable, but the store neither writes nor deletes through
// a link it did not make: installing and removing are refused with the reason, and nothing there changes.
TEST(ModelsFolderLink, ModelsAreUsedThroughItButNothingIsWrittenOrDeletedThere) {
    const QString models = ModelStore::defaultDirectory();
    const QString elsewhere = qEnvironmentVariable("TMPDIR") + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // A model of the right size (sparse), a file of a retired model the store would otherwise remove, and
    // something that is none of its business.
    for (const auto& [name, size] : {std::pair{"ggml-base.bin", 147'951'465},
                                     std::pair{"ggml-medium-q5_0.bin", 1}, std::pair{"notes.txt", 5}}) {
        QFile file(elsewhere + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(models).absolutePath()));
    ASSERT_TRUE(QFile::link(elsewhere, models));
    const QStringList before = QDir(elsewhere).entryList(QDir::Files | QDir::Hidden);

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const test::QuillvoceProgram::Outcome selected = test::QuillvoceProgram::run(
        environment, {QStringLiteral("models"), QStringLiteral("select"), QStringLiteral("base")});
    EXPECT_EQ(selected.exitCode, 0) << selected.err.toStdString();

    const QString refusal =
        QStringLiteral("The models folder is a symbolic link, so Quillvoce does not install "
                       "or remove models there. Replace the link with a folder.\n");
    for (const char* verb : {"remove", "install"}) {
        const QString model = QString::fromLatin1(verb == std::string_view("remove") ? "base" : "small");
        const test::QuillvoceProgram::Outcome refused = test::QuillvoceProgram::run(
            environment, {QStringLiteral("models"), QString::fromLatin1(verb), model});
        EXPECT_EQ(refused.exitCode, 1) << verb;
        EXPECT_EQ(refused.err, refusal) << verb;
    }
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), before);
    EXPECT_EQ(QFileInfo(elsewhere + QStringLiteral("/ggml-base.bin")).size(), 147'951'465);
    EXPECT_TRUE(QFileInfo(models).isSymLink());
}

} // namespace
} // namespace quillvoce
