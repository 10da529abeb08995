#pragma once

#include <QString>

namespace morv {

// What the bytes of a whole export file tell about the form it was saved in. The old system
// writes its German letters at their DOS places and every other byte as Windows-1252; a file
// that went through an editor or a copy tool may come as UTF-8 instead, or with its letters
// in Windows-1252, where the DOS fix-up turns a few other characters into German letters.
// Lines are counted as an editor shows them: CR, LF and CR LF each end one.
struct ExportFileScan {
    // The file is valid UTF-8 and holds characters of two bytes or more, one of them at least
    // one that a file of the old system can hold: the first such and its line. 0 when it is
    // not so. Bytes of Windows-1252 that read as UTF-8 by chance give letters of other
    // scripts instead.
    qint64 utf8Line = 0;
    QString utf8Character;
    // The first German letter at its Windows-1252 place (ä as 0xE4), and the first byte that
    // the fix-up reads as a German letter although Windows-1252 has another character there
    // (0x84 „, 0x8E Ž, 0x94 ”, 0x99 ™, 0x9A š, 0xE1 á); 0 for none.
    qint64 windowsLetterLine = 0;
    qint64 fixedUpByteLine = 0;
    unsigned char fixedUpByte = 0;

    bool isUtf8() const { return utf8Line > 0; }
    // Both forms in one file: the fixed-up byte more likely meant its Windows-1252 character.
    bool mixesLetterForms() const { return windowsLetterLine > 0 && fixedUpByteLine > 0; }
};

// Reads the file once, chunk by chunk. Throws a Failure when it cannot be read.
ExportFileScan scanExportFile(const QString& path);

} // namespace morv
