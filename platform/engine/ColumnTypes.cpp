// Column types as the engine declares them in the file and reads them back.
#include "platform/engine/EngineInternal.h"

namespace dao {

std::string columnDdl(const Field &f)
{
    // Text and memo columns compare by text::CollationName.
    std::string s = jet::quoteIdent(f.Name) + " " + declType(f);
    if (f.Type == dbBoolean)
        s += " DEFAULT 0";   // rows written before the column existed read False
    if (f.Type == dbText || f.Type == dbMemo)
        s += std::string(" COLLATE ") + text::CollationName;
    return s;
}

ColumnType parseDeclType(const char *decl)
{
    ColumnType t;
    // A null or empty declaration gives type 0.
    if (!decl || !*decl) {
        t.type = 0;   // an expression: read by what is stored
        return t;
    }
    // Upper-casing makes the match case-blind, so "long integer" reads as dbLong.
    const QByteArray d = QByteArray(decl).toUpper();
    auto args = [&](int &a, int &b) {
        // Reads the first two comma-separated numbers in the parentheses, with 0 for any that is
        // missing: "TEXT(150,1)" gives size 150 with zero-length strings allowed, and a
        // declaration without parentheses leaves both at 0.
        const int open = d.indexOf('(');
        if (open < 0)
            return;
        const QList<QByteArray> parts = d.mid(open + 1, d.indexOf(')') - open - 1).split(',');
        a = parts.value(0).trimmed().toInt();
        b = parts.value(1).trimmed().toInt();
    };
    int a = 0, b = 0;
    // The prefix tests come before the substring tests because "BOOLEAN INTEGER" holds INT,
    // "CURRENCY REAL" holds REAL and "DATETIME TEXT" holds TEXT.
    if (d.startsWith("BOOLEAN")) t.type = dbBoolean;
    else if (d.startsWith("LONG")) t.type = dbLong;
    else if (d.startsWith("CURRENCY")) t.type = dbCurrency;
    else if (d.startsWith("DOUBLE")) t.type = dbDouble;
    else if (d.startsWith("DATETIME")) t.type = dbDate;
    else if (d.startsWith("MEMO")) {
        t.type = dbMemo;
        args(a, b);
        t.allowZeroLength = b != 0;
    } else if (d.startsWith("TEXT")) {
        t.type = dbText;
        args(a, b);
        t.size = a > 0 ? a : DefaultTextSize;
        t.allowZeroLength = b != 0;
    } else if (d.contains("INT")) t.type = dbLong;
    else if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB")) t.type = dbDouble;
    else if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT")) {
        t.type = dbText;
        t.size = DefaultTextSize;
    } else t.type = 0;
    return t;
}

std::string declType(const Field &f)
{
    switch (f.Type) {
    // Each name begins with the word parseDeclType looks for first, and its SQLite type word
    // (INTEGER, REAL, TEXT, DOUB) gives the column its storage affinity.
    case dbBoolean: return "BOOLEAN INTEGER";
    case dbLong: return "LONG INTEGER";
    case dbCurrency: return "CURRENCY REAL";
    case dbDouble: return "DOUBLE";
    case dbDate: return "DATETIME TEXT";
    case dbMemo: return f.AllowZeroLength ? "MEMO TEXT(0,1)" : "MEMO TEXT";
    case dbText: {
        // A size of 0 or less takes DefaultTextSize, and a larger one throws, so Size 150 with
        // AllowZeroLength gives "TEXT(150,1)".
        const int size = f.Size > 0 ? f.Size : DefaultTextSize;
        if (size > DefaultTextSize)
            throw EngineError(EngineError::General,
                              QStringLiteral("The size of text field '%1' must be from 1 to 255.").arg(f.Name));
        return "TEXT(" + std::to_string(size) + (f.AllowZeroLength ? ",1)" : ")");
    }
    default:
        throw EngineError(EngineError::General, QStringLiteral("Field '%1' has a type the card file cannot hold.").arg(f.Name));
    }
}

}  // namespace dao
