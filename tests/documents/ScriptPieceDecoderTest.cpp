/*
 * Compares decoding in pieces with DecodeScriptBytes on the same bytes, which serves as the
 * reference. The decoder is used in two stages: all pieces go through check, which settles
 * encoding and mark, and only then does rewind start the pass that produces text.
 */
#include "documents/ScriptFile.h"

#include <gtest/gtest.h>

using namespace cvls;

namespace {

QByteArray bytesOf(const char *s, size_t n)
{
    return QByteArray(s, qsizetype(n));
}
#define BYTES(s) bytesOf(s, sizeof(s) - 1)

// Pieces of every size from one byte up must decode as the whole bytes do:
// the marks, sequences cut between pieces and the choice of encoding, which
// a bad byte anywhere (the last one too) turns to Windows-1252.
TEST(ScriptPieceDecoder, DecodesAsTheWholeBytesForEveryPieceSize)
{
    const QByteArray cases[] = {
        QByteArray(),
        BYTES("a"),
        BYTES("\xEF\xBB"),
        BYTES("\xEF\xBB\xBF"),
        BYTES("\xEF\xBB\xBFselect 'caf\xC3\xA9'"),
        BYTES("\xEF\xBB\xBF\xEF\xBB\xBFx"),
        BYTES("x\xEF\xBB\xBFy"),
        BYTES("emoji \xF0\x9F\x98\x80 and \xE2\x82\xAC"),
        BYTES("cut at the end \xF0\x9F\x98"),
        BYTES("end \xC3"),
        BYTES("bad \x81 in the middle \xC3\xA9"),
        BYTES("\xEF\xBB\xBF bad \xFF"),
        BYTES("overlong \xC0\xAF"),
        BYTES("surrogate \xED\xA0\x80"),
        BYTES("nul \0 inside"),
    };
    for (const QByteArray &bytes : cases) {
        const ScriptFileText whole = DecodeScriptBytes(bytes);
        // The lower bound of 1 gives the empty input one round as well; its piece loops do
        // nothing, but encoding, mark and text are still compared.
        for (qsizetype size = 1; size <= qMax<qsizetype>(bytes.size(), 1); ++size) {
            SCOPED_TRACE(testing::Message() << testing::PrintToString(bytes.toStdString()) << " in pieces of "
                                            << size);
            ScriptPieceDecoder decoder;
            for (qsizetype at = 0; at < bytes.size(); at += size)
                decoder.check(QByteArrayView(bytes).sliced(at, qMin(size, bytes.size() - at)));
            EXPECT_EQ(decoder.encoding(), whole.encoding);
            EXPECT_EQ(decoder.bom(), whole.bom);
            // The second pass shows that rewind also clears what the first one left behind, such
            // as a sequence cut off at the end.
            for (int pass = 0; pass < 2; ++pass) {
                decoder.rewind();
                QString text, piece;
                for (qsizetype at = 0; at < bytes.size(); at += size) {
                    // The output must hold this piece's text alone, since it is appended to the
                    // total after each call.
                    decoder.decode(QByteArrayView(bytes).sliced(at, qMin(size, bytes.size() - at)), piece);
                    text += piece;
                }
                EXPECT_EQ(text, whole.text);
            }
        }
    }
}

} // namespace
