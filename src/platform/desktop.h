/*
 * Puts opening a document, starting another copy of the program and starting a program behind one
 * abstract interface with two implementations. One goes to the platform; the other starts nothing,
 * keeps what it was asked and returns a preset result.
 */
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv {

// Opening documents and starting programs: never through a shell.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool openDocument(const QString &path) = 0;
    virtual bool startNewInstance() = 0;
    // A new copy whose standard input reads `input` and then ends.
    virtual bool startNewInstance(const QByteArray &input) = 0;
    virtual bool startProgram(const QString &program, const QStringList &args) = 0;
};

class QtDesktop : public Desktop {
public:
    bool openDocument(const QString &path) override;
    bool startNewInstance() override;
    bool startNewInstance(const QByteArray &input) override;
    bool startProgram(const QString &program, const QStringList &args) override;
};

class RecordingDesktop : public Desktop {
public:
    bool openDocument(const QString &path) override { opened.push_back(path); return result; }
    bool startNewInstance() override { ++instancesStarted; return result; }
    bool startNewInstance(const QByteArray &input) override
    {
        inputs.push_back(input);
        // The count is kept by the overload without input, so one start with input shows up both
        // in inputs and in instancesStarted.
        return startNewInstance();
    }
    bool startProgram(const QString &program, const QStringList &args) override
    {
        // Joined with single blanks: "a" with {"b", "c"} is kept as "a b c", and a program without
        // arguments keeps a trailing blank.
        programs.push_back(program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return result;
    }
    std::vector<QString> opened;
    std::vector<QString> programs;
    std::vector<QByteArray> inputs;
    int instancesStarted = 0;
    // Returned by every method here; false plays a failure, and the request is recorded all the
    // same.
    bool result = true;
};

} // namespace kv
