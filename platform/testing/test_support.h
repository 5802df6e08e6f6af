#pragma once
// Helpers shared by the GoogleTest tests: small files and environment
// variables set for one scope (test_environment.h).

#include "test_environment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vorq::test {

inline QByteArray ReadTestFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file anew, making its folders first.
inline void WriteTestFile(const QString& path, const QByteArray& data = "x")
{
    ASSERT_TRUE(WriteTestBytes(path, data)) << path.toStdString();
}

} // namespace vorq::test
