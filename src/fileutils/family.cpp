/*
 * family.cpp: the fileutils family's record: the KRT1 operations on files,
 * relative paths, submission-file IDs and texts. An operation is added here,
 * with the next free position, and on the operations page; nothing else lists
 * it.
 */
#include "fileutils/family.h"

#include "fileutils/filefuncs.h"
#include "fileutils/resolve.h"
#include "fileutils/submitids.h"
#include "fileutils/textfuncs.h"

namespace {

const QernOperation kOperations[] = {
    {"KRT1TabChar", KRT1TabChar, 2},
    {"KRT1ReturnChar", KRT1ReturnChar, 3},
    {"KRT1DoubleQuoteChar", KRT1DoubleQuoteChar, 4},
    {"KRT1Ascii2Char", KRT1Ascii2Char, 5},
    {"KRT1ShowMessage", KRT1ShowMessage, 7},
    {"KRT1ResolveRelativePath", KRT1ResolveRelativePath, 8},
    {"KRT1FileExists", KRT1FileExists, 9},
    {"KRT1CopyFile", KRT1CopyFile, 10},
    {"KRT1DeleteFile", KRT1DeleteFile, 11},
    {"KRT1ZipFiles", KRT1ZipFiles, 12},
    {"KRT1UnzipFiles", KRT1UnzipFiles, 13},
    {"KRT1UnzipFilesBatchMode", KRT1UnzipFilesBatchMode, 14},
    {"KRT1AskUserForFileNameToRead", KRT1AskUserForFileNameToRead, 15},
    {"KRT1AskUserForFileNameToWrite", KRT1AskUserForFileNameToWrite, 16},
    {"KRT1GetBrindleSubmitYearsFromIDs", KRT1GetBrindleSubmitYearsFromIDs, 59},
    {"KRT1ChangeBrindleSubmitIDsInFile", KRT1ChangeBrindleSubmitIDsInFile, 60},
    {"KRT1GetCharsFromFile", KRT1GetCharsFromFile, 61},
    {"KRT1GetListOfFilesInFolder", KRT1GetListOfFilesInFolder, 62},
    {"KRT1GetNthLine", KRT1GetNthLine, 63},
    {"KRT1FileSystemRepresentationFromClassicPath", KRT1FileSystemRepresentationFromClassicPath,
     64},
    {"KRT1WriteTextToFile", KRT1WriteTextToFile, 68},
    {"KRT1SuppressExtendedAscii", KRT1SuppressExtendedAscii, 70},
    {"KRT1FieldContentsToMerText", KRT1FieldContentsToMerText, 71},
};

} // namespace

const QernFamily kFileUtilsFamily = {
    .room = "fileutils",
    .operations = kOperations,
    .operationCount = QernCount(kOperations),
};
