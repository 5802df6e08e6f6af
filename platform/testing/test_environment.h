#pragma once
// Test helpers without a test framework, for GoogleTest and Qt Test alike:
// writing a small file, environment variables set for one scope, and the
// test's own user trusted like root.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace vorq::test {

// Writes the file anew, making its folders first; false when any step fails.
inline bool WriteTestBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Sets (or, with no value, unsets) an environment variable and restores it.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        qunsetenv(name);
    }
    ScopedEnv(const char* name, const QByteArray& value) : ScopedEnv(name) { qputenv(name, value); }
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Files of the user running the test count as root's for the settings only
// root may change, in this process and the programs it starts; a test run by
// root changes nothing.
class ScopedTrustedOwner {
public:
    ScopedTrustedOwner() : FEnv("VORQ_TRUSTED_OWNER", QByteArray::number(::geteuid())) {}

private:
    ScopedEnv FEnv;
};

// The soft descriptor limit lowered for the scope (a service gets 1,024 by
// default), so that a test can take every descriptor left.
class TScopedDescriptorLimit {
public:
    explicit TScopedDescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &FSaved);
        struct rlimit lowered = FSaved;
        lowered.rlim_cur = std::min(soft, FSaved.rlim_max);
        FSet = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~TScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &FSaved); }
    TScopedDescriptorLimit(const TScopedDescriptorLimit&) = delete;
    TScopedDescriptorLimit& operator=(const TScopedDescriptorLimit&) = delete;
    bool Set() const { return FSet; }

private:
    struct rlimit FSaved {};
    bool FSet = false;
};

} // namespace vorq::test
