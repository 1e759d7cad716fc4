// SPDX-License-Identifier: MIT
#include "cmdserver/mime_type_map.h"

#include <initializer_list>

namespace cmdserver {
namespace {

// A row pairs one or more extensions with the content type they all share; the constructor copies
// each pairing into the map separately, so a row yields one map entry per extension.
struct Row {
  std::initializer_list<const char*> extensions;
  const char* type;
};

// In this order: "rtf" and "arj" are listed twice and end with their later type.
const Row kRows[] = {
    {{"swf"}, "application/x-shockwave-flash"},
    {{"doc"}, "application/msword"},
    {{"bin", "dll", "exe"}, "application/octet-stream"},
    {{"pdf"}, "application/pdf"},
    {{"p7c"}, "application/pkcs7-mime"},
    {{"ai", "eps", "ps"}, "application/postscript"},
    {{"rtf"}, "application/rtf"},
    {{"fdf"}, "application/vnd.fdf"},
    {{"arj"}, "application/x-arj"},
    {{"gz"}, "application/x-gzip"},
    {{"class"}, "application/x-java-class"},
    {{"js"}, "application/x-javascript"},
    {{"lzh"}, "application/x-lzh"},
    {{"lnk"}, "application/x-ms-shortcut"},
    {{"tar"}, "application/x-tar"},
    {{"hlp"}, "application/x-winhelp"},
    {{"cert"}, "application/x-x509-ca-cert"},
    {{"zip"}, "application/zip"},
    {{"cab", "arj"}, "application/x-compressed"},
    {{"aif", "aifc", "aiff"}, "audio/aiff"},
    {{"au", "snd"}, "audio/basic"},
    {{"mid", "rmi"}, "audio/midi"},
    {{"mp3"}, "audio/mpeg"},
    {{"vox"}, "audio/voxware"},
    {{"wav"}, "audio/wav"},
    {{"ra", "ram"}, "audio/x-pn-realaudio"},
    {{"bmp"}, "image/bmp"},
    {{"gif"}, "image/gif"},
    {{"jpeg", "jpg"}, "image/jpeg"},
    {{"tif", "tiff"}, "image/tiff"},
    {{"xbm"}, "image/xbm"},
    {{"wrl"}, "model/vrml"},
    {{"htm", "html"}, "text/html"},
    {{"c", "cpp", "def", "h", "txt"}, "text/plain"},
    {{"rtx", "rtf"}, "text/richtext"},
    {{"java"}, "text/x-java-source"},
    {{"css"}, "text/css"},
    {{"mpeg", "mpg", "mpe"}, "video/mpeg"},
    {{"avi"}, "video/msvideo"},
    {{"mov", "qt"}, "video/quicktime"},
    {{"shtml"}, "wwwserver/html-ssi"},
    {{"asa", "asp", "cfm", "dbm", "isa", "plx", "url", "cgi", "php", "wcgi"}, "wwwserver/isapi"},
    // The programs' own pages draw their icons and pictures as SVG.
    {{"svg"}, "image/svg+xml"},
};

}  // namespace

MimeTypeMap::MimeTypeMap() {
  for (const Row& row : kRows) {
    // Plain assignment overwrites, so row order decides duplicates: "arj" first gets
    // application/x-arj and then application/x-compressed from a later row, and "rtf" goes from
    // application/rtf to text/richtext.
    for (const char* extension : row.extensions) types_[extension] = row.type;
  }
}

const std::string* MimeTypeMap::Find(std::string_view extension) const {
  // types_ is ordered with std::less<>, so the string_view is looked up without building a
  // std::string; the match is exact, so "SWF" or ".swf" finds nothing.
  auto it = types_.find(extension);
  // The pointer points into types_, which nothing changes after construction, so it stays valid as
  // long as this map lives.
  return it == types_.end() ? nullptr : &it->second;
}

}  // namespace cmdserver
