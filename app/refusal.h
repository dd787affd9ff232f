// An output may never replace a file the run reads: an input, a field-name file. One rule and one
// sentence for the window's saves and jumelor-cli's options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jumelor {

class CodePage;

// A file a run reads, and how a sentence names it ("le fichier des identifiants ENT", "--ent").
struct TReadFile {
  std::string Path;
  std::string Named;
};

// The three field-name files in `folder` (with its final separator).
std::vector<TReadFile> FieldNameFiles(const std::string& folder);

// Why writing `path` would replace one of `read` (by any path to it), in French (UTF-8), or nothing.
// `writer` is what would write it ("la fusion"); `option`, when a command-line option named the path, is
// that option ("--sortie"), which the sentence then starts and ends with.
std::optional<std::string> OverwriteRefusal(const std::string& path, std::string_view writer,
                                            const std::vector<TReadFile>& read, const CodePage& cp,
                                            std::string_view option = {});

// Whether the file at `path` is one a save may replace without asking: there is none, it is no regular
// file (a device is written in place), it is empty, it cannot be read (the save then says why it cannot
// write there either), or its first line is a merged file's (an earlier merge of Jumelor, which users
// replace every time). Otherwise the question to ask first, in French
// (UTF-8): "« F » existe déjà et n'est pas un fichier de fusion de Jumelor. Le remplacer ?".
std::optional<std::string> ReplaceQuestion(const std::string& path, const CodePage& cp);

}  // namespace jumelor
