#pragma once
// The log-file cipher: a marker byte "x", then every data byte XOR the key byte of its place
// (data byte j uses key byte ((j - 1) mod 20000) + 1). The key depends only on a byte's place in
// the file, so a file enciphered whole reads exactly like one appended to line by line.
#include <QByteArray>
#include <QString>
#include <array>

namespace kv {

class Keystream;

class LogCipher {
public:
    static constexpr int KeyLength = 20000;
    static constexpr char Marker = 'x';

    explicit LogCipher(const Keystream &keystream);
    // A key of exactly KeyLength bytes (tests, benchmarks).
    explicit LogCipher(const QByteArray &key);

    // XORs `data` in place as the data bytes that start at 1-based data position `firstPos`.
    void apply(char *data, qsizetype size, qint64 firstPos) const;
    void apply(QByteArray &data, qint64 firstPos = 1) const { apply(data.data(), data.size(), firstPos); }

    // Whole-file form: marker + enciphered bytes, and back.
    QByteArray encipherWhole(const QByteArray &plain) const;
    // The plain bytes of a file's content; content that does not start with the marker is plain.
    QByteArray decipherWhole(const QByteArray &fileBytes) const;
    static bool isEnciphered(const QByteArray &fileBytes) { return !fileBytes.isEmpty() && fileBytes.at(0) == Marker; }

    // Enciphers a plain file in place when its name ends in "log" (any case) and it does not start
    // with the marker; otherwise, and on any failure, leaves the file as it was. The file is
    // replaced in one step, never left half written.
    bool EnCrypt(const QString &fileName) const;

private:
    std::array<quint8, KeyLength> m_key{};
};

// Replaces a file's content in one step (a temporary file beside it, then a rename). On failure
// the old file stays as it was and `error` holds the reason.
bool ReplaceFileContent(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace kv
