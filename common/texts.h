#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/language.h"

namespace fenrik {

// Every message the system gives the user, by name. The catalogue holds each text once in the
// system's own wording (Japanese, the source and the default) and once in English; "%s" and "%d"
// are filled by FillText, in the same order in both.
enum class TextId : int {
  // Names and files
  kNameTooLong,   // a name that would pass 259 bytes; %s the name
  kBadName,       // %s the path
  kBadExtension,  // %s the path
  kWriteFailed,   // %s the path
  kNoDigitPlace,
  kDigitPlaceInFolder,  // %s the template, whose '?' stand before its last '/'
  kFirstNameExists,
  kFolderUnusable,
  // The job
  kSizeMismatch,  // base width, height; sheet width, height
  kCompositeDepth,
  kClassifyDepth,  // %s output path, %d depth
  kOutOfMemory,    // %s output path
  // The runs
  kLoadFailedAsk,  // %s input path, %s the reason
  kFileDepthAsk,   // %s input path, %d depth
  kEndRunAsk,
  kScanDepthAsk,
  kEmptyList,
  kSelectOne,
  kLoadFailed,  // %s input path
  kTestDepth,
  kTestNotOpened,   // %s the test file: written, but no program to show it
  kWaitForWorkers,  // %d sheets still being written
  // Composite mode
  kCompositeAsk,
  kCompositeCancelled,
  kCompositeBaseDepth,
  kLeaveCompositeAsk,
  kCompositeNoMemory,
  kCompositeOn,  // the button's caption while the mode is on
  kCompositeOff,
  // The window and the scanner
  kScannerUnavailable,
  kBrowseFolderTitle,
  kInternalError,      // %d the list position
  kProfileUnreadable,  // %s the reason
  kProfileUnwritable,  // %s the reason
  kScanReadFailed,     // %s the reason
  kScannerUnusable,    // %s the reason
  kNoDevice,           // in place of a device's name when none was chosen
  kGivenFilesMissing,  // %s the files named on the command line that are not there
  kDroppedNotSheets,   // %s what was dropped on the file list that is no sheet file
  // A stack in the document feeder
  kStackSheetFailed,     // %d the sheet's number in the run, %s the scanner's reason
  kStackSheetFailedAsk,  // the same, and whether to go on with the stack
  kSheetsWritten,        // %d the sheets written
  kOverwritesInput,      // %s the input, %s the output that would replace it
  kFolderBusy,           // %s the output folder another run is writing into
  kScanDepth,            // a scanned sheet of another depth, where no one is asked
  kSameOutputTwice,      // %s one input, %s another, %s the file both would write
  // The tool's own lines
  kBaseUnreadable,      // %s the base's file, %s the reason
  kNoSuchProfile,       // %s the profile named
  kProfileNotReadable,  // %s the profile, %s the reason
  kStoppedBySignal,     // %s the signal's name, %d the files written
  kFileWritten,         // %s a file written before the stop
  kNoScannerFound,
  kBuiltWithoutScanner,
  kSheetNotWritten,        // %s the sheet's files, one a line
  kTooManyPages,           // %d the most pages a file may hold
  kLoadWarning,            // %s input path: it was read, with what the reader noted
  kSheetOverMaxMemory,     // %s input, %s the memory it needs, %s --max-memory
  kSheetOverWindowMemory,  // the same for the window's own limit
  // Peg-hole registration
  kRegisterLeft,     // %s output path: processed as scanned (the reason follows)
  kRegisterRefused,  // %s output path: not processed (the reason follows)
  // The tool's command line
  kTryHelp,
  kUnknownOption,         // %s the option
  kAmbiguousOption,       // %s the option, %s the options it could be
  kOptionNeedsValue,      // %s the option
  kOptionTakesNoValue,    // %s the option
  kOptionBadNumber,       // %s the option, %s the value, %s lowest, %s highest
  kOptionBadThresholds,   // %s the value
  kOptionBadColors,       // %s the value
  kOptionBadSize,         // %s the option, %s the value
  kOptionBadChoice,       // %s the option, %s one choice, %s the other, %s the value
  kOptionBadDeviceValue,  // %s the value
  kScanTakesNoFiles,      // %s the first file
  kSameNameNeedsFiles,
  kScannerOptionsNeedScan,
  kNoFilesGiven,
  kNoProfileAndProfile,
  // The tool's runs
  kSkipped,             // %s the input (and page), %s the reason
  kDepthNotTaken,       // %d the sheet's bits a pixel
  kCannotWriteInto,     // %s the folder
  kOutputExists,        // %s the file
  kProfileUsed,         // %s the profile read
  kProfileNotThere,     // %s the profile looked for
  kNoProfileUsed,       // the built-in defaults, asked for
  kOutputFolderUsed,    // %s the folder
  kFileListUnreadable,  // %s the list's file
  kReportUnwritable,    // %s the report's file
  kNextSheetPrompt,
  kGoOnPrompt,
  kNoGreyMode,  // %s the device
  kNoFeeder,    // %s the device
  kNoFlatbed,   // %s the device
  kPageOf,      // %d the page, %d the pages
  kFormatNeedsListDevices,
  kProfileValueOutOfRange,  // %s section, %s key, %s value, %s lowest, %s highest
  kSystemProfileUsed,       // %s the studio-wide profile read under the user's
  kWatchTakesNoFiles,       // %s the first file given
  kCannotWatch,             // %s the folder
  kWatchStateUnusable,      // %s the state file
  kWatching,                // %s the folder
  kWatchedFolderGone,       // %s the folder
  // The tool's lines when a signal stops it, and a run's registration settings
  kStopping,          // the first signal: the sheets in hand are finished
  kStoppedAtOnce,     // the second signal
  kRegisterUnusable,  // the profile's registration settings, refused before the run (a reason)
  // The window's boxes that say what to do
  kFolderMissingAsk,    // %s the output folder: it is not there, create it?
  kFolderNotCreated,    // %s the output folder
  kFolderNotWritable,   // %s the output folder: it is there but takes no file
  kFirstNameExistsAsk,  // %s the file of the first output name
  kScannerCheck,        // what to look at when no scanner is found
  kGoOnAsk,             // the question after a reason
  kStopRunToCloseAsk,   // the window closed while a file batch runs
  // The readers' own refusals: why a file could not be read as a sheet
  kCannotOpen,      // %s the file, %s the system's reason
  kCannotReadFile,  // %s the file, %s the system's reason
  kCannotRead,      // %s the system's reason
  kNotRegularFile,  // %s what the name is instead
  kKindFolder,
  kKindFifo,
  kKindCharDevice,
  kKindBlockDevice,
  kKindSocket,
  kKindOther,
  kFileEmpty,
  kUnknownFormat,
  kNotSheetDepth,     // %d the bits a pixel
  kOverPixelCeiling,  // %d width, %d height
  kNoMemoryForImage,
  kNoMemoryToDecode,
  kNoMemoryForHeaders,
  kNoMemoryToRead,      // %s the file
  kNoMemoryForDecoder,  // %s the format
  kFileShrank,
  kChangedSize,      // %d width, %d height, %d bits
  kChangedFormat,    // %s the format it was
  kChangedPageGone,  // %s the decoder's reason
  kNoSuchPage,       // %d the page
  kNoPages,
  kPageGone,
  kPageNumber,      // %d the page
  kPageUnreadable,  // %d the page, %s the decoder's reason
  kPagesEndAfter,   // %d the last page read, %s the decoder's reason
  kDamagedData,     // %s the decoder's warnings
  kNoImageSize,
  kBmpTooShort,
  kBmpNoSignature,
  kBmpHeaderSize,  // %d the size
  kBmpHeaderCut,
  kBmpWidth,  // %d the width
  kBmpHeightZero,
  kBmpPlanes,    // %d the planes
  kBmpDepth,     // %d the bits
  kBmpRleDepth,  // %d 8 or 4, %d the bits
  kBmpRleTopDown,
  kBmpHuffman,
  kBmpRle24,
  kBmpInnerJpeg,
  kBmpInnerPng,
  kBmpCompression,  // %d the compression
  kBmpMasksDepth,   // %d the bits
  kBmpMasksCut,
  kBmpMaskTooWide,  // %d the bits
  kBmpMasksOverlap,
  kBmpMaskNotRun,
  kBmpOffsetInHeaders,  // %d the offset
  kBmpOffsetPastEnd,    // %d the offset
  kBmpTableTooLong,     // %d entries, %d bits, %d the most
  kBmpNoTable,
  kBmpTableInPixels,  // %d entries
  kBmpTableCut,
  kBmpPastTable,  // %d the table's entries
  kBmpTruncated,  // %d bytes needed, %d bytes left
  kRleAt,         // %d column, %d row
  kRlePastTop,
  kRlePastRow,
  kRleNoEnd,
  kRleMoveCut,
  kRleMoveOut,
  kRleLiteralCut,
  kSampleBits,  // %d the bits
  kSamplesModel,
  kSampleBitsExtra,  // %d the bits
  kAlphaPlace,
  kPaletteIndexBits,  // %d the bits
  kNoUsablePalette,
  kPaletteAlpha,
  kPngCut,
  kPngNoPalette,
  kPngColourType,
  kPastPalette,
  kTiffUnreadable,
  kCmyk,
  kInkColour,
  kYcbcrUnpacked,
  kLabColour,
  kLogLuvColour,
  kTransparencyMask,
  kCfaData,
  kColourModelNumber,  // %d the model
  kTilesNoSize,
  kTilesTooBig,  // %d × %d the tile, %d × %d the image
  kNoColourModel,
  kFloatSamples,
  kSignedSamples,
  kYcbcrNoRgb,
  kNoColourMap,
  kFewSamples,
  kPaletteImageAlpha,
  kPackedPlanes,
  kNotDecodable,  // %s the strip or tile
  kStrip,         // %d the strip
  kTile,          // %d the tile
  kPastColourMap,
  kRowBytes,  // %d the bytes, %d the bytes expected
  kStripsTooLarge,
  kTilesOffByte,
  kTileRowSize,
  kTilesTooLarge,
  kTooManyScans,  // %d the most
  kYcckColour,
  kUnknownColourModel,
  kDecoderMismatch,
  kNoMoreRows,
  kJpegTooShort,  // %d the file's bytes, %d × %d the image
  kScanTooLarge,
  kScanFrameFormat,
  kScanNoData,
  kScanNotStored,
  // A scanner option refused
  kOptionOr,  // between the last two names
  kNoScanDevice,
  kNoDeviceOption,     // %s the option
  kNearestOptions,     // %s the names nearest
  kOptionNotSettable,  // %s the option
  kValueNotListed,     // %s the option, %s the value, %s the values
  kValueTooLong,       // %s the option
  kNotANumberFor,      // %s the option, %s the value
  kValueTooLarge,      // %s the option, %s the value
  kNotSingleValue,     // %s the option
  kOutsideRange,       // %s the value, %s lowest, %s highest
  kNotDeviceValue,     // %s the value, %s the values
  // Peg-hole registration's own reasons: settings, layouts, and why a sheet was not moved
  kRegisterBadEdge,     // %s the edge given
  kRegisterBadDpi,      // %d the resolution given
  kRegisterHalfTarget,  // one of TargetX and TargetY without the other
  kRegisterBadTarget,   // %s TargetX, %s TargetY
  kLayoutUnknown,       // %s the text, %s the named layouts
  kLayoutBadEdge,       // %s what follows ';'
  kLayoutTooManyHoles,  // %d the most holes
  kLayoutTooFewHoles,
  kLayoutHolesTouch,  // %s one offset, %s the next (mm)
  kHoleNoAt,          // %s the hole as written
  kHoleNoShape,       // %s the hole as written
  kHoleBadOffset,     // %s the hole as written
  kHoleBadDiameter,   // %s the hole as written
  kHoleBadSlotSize,   // %s the hole as written
  kHoleSlotAcross,    // %s the hole as written
  kHoleBadKind,       // %s the kind given
  kRoundHole,         // %s the diameter, %s the offset
  kSlotHole,          // %s length, %s width, %s the offset
  kTopEdge,
  kBottomEdge,
  kLeftEdge,
  kRightEdge,
  kHolesPartlyFound,       // %d found, %d in the layout, %s the layout, %s the edge, %s the missing
  kNoHolesNear,            // %s the layout, %s the edge
  kNoHolesAtAnyEdge,       // %s the layout
  kHolesDepthNotSearched,  // %d the sheet's bits
  kLayoutOrResolution,
  kPixelsNotSquare,
  kNoResolution,
  kFitTooLoose,  // %s the edge, %s the layout, %s the fit, %s the fit allowed
  kRegisterNoMemory,
  kOptionBadLayout,  // %s the reason
  kOptionBadTarget,  // %s the value
  // The writers' refusals: why an image could not be written as BMP or PNG
  kWriteNoImage,
  kWriteOverCeiling,  // %s the ceiling's reason
  kBmpWriteHeader,    // %d the header's bytes
  kBmpWriteSize,      // %d width, %d height
  kBmpWriteTable,
  kBmpWriteDepth,  // %d the bits
  kBmpWriteCompressed,
  kBmpWriteTooLarge,
  kPngNoImage,
  kPngWriteSize,    // %d width, %d height
  kPngWritePlanes,  // %d the planes
  kPngWriteCompressed,
  kPngWriteDepth,    // %d the bits
  kPngWriteColours,  // %d the table's entries
  kPngSetupFailed,   // %s the libpng call
  kPngNoRowMemory,
  kLibpngError,  // %s libpng's own words
  kCount
};

// The text of that name in the interface language (InterfaceLanguage()).
std::string_view SystemText(TextId id);
// ... in the language asked for.
std::string_view SystemText(TextId id, Language language);
// The text with its fields filled, as FillText fills them.
std::string SystemText(TextId id, std::initializer_list<std::string_view> args);

}  // namespace fenrik
