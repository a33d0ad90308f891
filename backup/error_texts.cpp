/*
 * Maps each known error code to its English message for display. Any code not listed in the switch
 * gets no text, so callers should not expect every integer to have a message.
 */
#include "stovrane/backup.h"

namespace stovrane {

std::string ErrorText(int Code) {
  switch (Code) {
    case ecCannotReadFile: return "Cannot read file";
    case ecOverwritingFailed: return "Overwriting file failed";
    case ecCannotReadArchive: return "Cannot read archive";
    case ecCannotWriteArchive: return "Cannot write to archive";
    case ecInvalidArchiveType: return "Invalid archive type";
    case ecCompressionError: return "Compression error";
    case ecCannotCreateTempFile: return "Cannot create temporary file to save the file IDs";
    default: return "";
  }
}

}  // namespace stovrane
