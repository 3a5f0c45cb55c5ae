#include "console/help.h"

#include <array>
#include <initializer_list>

#include "console/prompt.h"
#include "dos/ascii.h"

#ifndef VTQ_VERSION
#error "VTQ_VERSION, the project's version, comes from the build (CMakeLists.txt)"
#endif

namespace vtq {
namespace {

constexpr std::string_view kRule =
    "====================================================================";
static_assert(kRule.size() == 68);

constexpr int kPageCount = kHelpPageCount;

// Joins the lines of a page with line breaks; the caller adds the final one.
std::string joinLines(std::initializer_list<std::string_view> lines) {
  std::string page;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) {
      page.push_back('\n');
    }
    page += line;
    first = false;
  }
  return page;
}

// Every page fits a 24-row screen together with the empty line and the prompt after it.

std::string disclaimerPage() {
  return joinLines({
      "",
      "",
      "",
      "",
      "Disclaimer:",
      "",
      "Neither the publisher nor the developer of vTQ will be held",
      "responsible for any damage to your system or any loss of data that",
      "comes from the use or the abuse of this program.",
      "",
      "USE THIS PROGRAM AT YOUR OWN RISK.  If you do not agree with these",
      "terms, remove the program from your system now.",
  });
}

std::string searchExamplesPage() {
  return joinLines({
      kRule,
      "SYNTAX::  VTQ DRIVES ; FILE-SPECS ; COMMAND",
      "",
      "FIND SPEC ON CURRENT DRIVE:",
      "   vTQ *.exe",
      "FIND MULTIPLE FILE-SPECS ON CURRENT DRIVE:",
      "   vTQ *.bat, *.exe, win??.emt, s*.gif",
      "SEARCH MULTIPLE DRIVES FOR ONE SPEC:",
      "   vTQ c,d,e; *.exe",
      "SEARCH MULTIPLE DRIVES FOR MULTIPLE FILE-SPECS:",
      "   vTQ g,h,i; *.bat, *.exe, *.com",
      "SEARCHING CONTIGUOUS MULTIPLE DRIVES:",
      "   vTQ d-f; *.gif",
      "   vTQ a,b, h-j; *.exe, *.com",
      kRule,
  });
}

std::string syntaxRulesPage() {
  return joinLines({
      "The basic syntax is simple:",
      "",
      "   1. Search drives, if any, are separated by commas, and the last",
      "      one is followed by a semicolon.",
      "   2. Search specs are separated by commas.",
      "   3. The DOS command, if any, is begun with a semicolon and written",
      "      in brackets, as in [ COPY #1 A: ].",
      "",
      "So the semicolons separate the drives, the specs and the command:",
      "   DRIVES ; FILE-SPECS ; COMMAND",
      "or, in general:",
      "   drive1, drive2, ..., driveN; spec1, spec2, ..., specN; COMMAND",
      "",
      "The drives and the command are optional; the file specs are required.",
      "Without drives, vTQ searches the whole current drive.",
      "vtq --version prints the version of vtq and nothing else.",
      "",
  });
}

std::string commandExamplesPage() {
  return joinLines({
      "FINDING A SPEC, THEN COPYING IT TO A: DRIVE:",
      "   vTQ *.gif; [COPY #1 A:]",
      "FINDING A SPEC ON VARIOUS DRIVES THEN DELETING THEM:",
      "   vTQ c,d; *.BAK, *.TMP; [DEL #1]",
      "FINDING A SPEC ON VARIOUS DRIVES THEN COPYING THEM TO A DIR:",
      "(this one searches drives a, b, and d through h)",
      "   vTQ a,b, d-h; *.Gif, *.bmp, *.pcx; [COPY #1 Z:\\PICTURES\\]",
      kRule,
      "A search can also start in a given directory:",
      "   vTQ d:\\work; FILE-SPECS",
      "searches only \\WORK and the directories below it, and each of",
      "several drives can have a start directory of its own:",
      "   vTQ a:\\games, b:\\fun, c:\\gifs; FILE-SPECS",
      "",
  });
}

// A POSIX user knows "one command for many files" from find; cmd.exe's users know no such tool.
std::string commandsContinuedPage(CommandSyntax syntax) {
  return joinLines({
      kRule,
      "Performing Dos Commands (continued)",
      "",
      "In a command, the symbol #1 stands for the newly found file:",
      "   vTQ *.bak; [del #1]",
      "turns into the command [del DUMB.BAK] for the file DUMB.BAK.",
      "The symbol #* stands for all the files found in one directory, so",
      syntax == CommandSyntax::kCmd ? "that one command takes them all, one command per directory:"
                                    : "that one command takes them all, as find -exec {} + does:",
      "   vTQ *.bak; [del #*]",
      "vTQ lists no files while it runs commands, because the commands",
      "write their own output.",
      "",
      "SIMPLY FINDING A BYTE-COUNT:",
      "   vTQ DRIVES ; FILE-SPECS ; [BYTECOUNT] :: for example:",
      "   vTQ a,b; *.GIF, *.BMP; [BYTECOUNT]",
      "totals the bytes of all the GIF and BMP files on drives A and B.",
      "",
  });
}

// The lines that end page `index` (1 to kPageCount - 1) for the host's own command line. A POSIX
// shell acts on ; # * and ? itself, so the query goes in single quotes and commands are written
// for /bin/sh; cmd.exe takes a single quote as an ordinary character and PowerShell ends a
// command at ";", so there the query goes in double quotes and commands are cmd.exe's.
std::string hostAdvice(int index, CommandSyntax syntax) {
  const bool cmd = syntax == CommandSyntax::kCmd;
  switch (index) {
    case 1:
      return cmd ? joinLines({
                       "In cmd.exe and PowerShell, type the query inside double quotes,",
                       "since PowerShell ends a command at ; and cmd.exe acts on & and |:",
                       "   vtq \"*.bat, *.exe, win??.emt, s*.gif\"",
                       "   vtq \"a,b, h-j; *.exe, *.com\"",
                   })
                 : joinLines({
                       "In a POSIX shell, type the query inside single quotes, since the",
                       "shell itself acts on ; # * and ?:",
                       "   vtq '*.bat, *.exe, win??.emt, s*.gif'",
                       "   vtq 'a,b, h-j; *.exe, *.com'",
                   });
    case 2:
      return cmd ? joinLines({
                       "In cmd.exe and PowerShell, put the whole query in double quotes and",
                       "write the command for cmd.exe (%COMSPEC%), which runs it:",
                       "   vtq \"c,d; *.bak, *.tmp; [del #1]\"",
                   })
                 : joinLines({
                       "In a POSIX shell, quote the whole query and write the command for",
                       "/bin/sh (on Windows it goes to %COMSPEC%):",
                       "   vtq 'c,d; *.bak, *.tmp; [rm #1]'",
                   });
    case 3:
      return cmd ? joinLines({
                       "In cmd.exe and PowerShell, with cmd.exe's commands, they read:",
                       "   vtq \"*.gif; [copy #1 A:]\"",
                       "   vtq \"c,d; *.bak, *.tmp; [del #1]\"",
                       "   vtq \"d:\\work; *.txt\"",
                       "The root . is the current directory, even one whose name has blanks:",
                       "   cd \"C:\\Program Files\"",
                       "   vtq \".; *.exe\"",
                   })
                 : joinLines({
                       "In a POSIX shell, with the shell's own commands, such queries read:",
                       "   vtq '*.gif; [cp #1 /media/floppy/]'",
                       "   vtq 'c,d; *.bak, *.tmp; [rm #1]'",
                       "   vtq 'd:\\work; *.txt'",
                       "The root . is the current directory, even one whose name has blanks:",
                       "   cd ~/'My Projects'",
                       "   vtq '.; *.txt'",
                   });
    case 4:
      return cmd ? joinLines({
                       "In cmd.exe and PowerShell, quote the query:",
                       "   vtq \"*.bak; [del #1]\"",
                       "   vtq \"c:\\notes; *.txt; [type #1]\"",
                       "   vtq \"a,b; *.gif, *.bmp; [bytecount]\"",
                   })
                 : joinLines({
                       "In a POSIX shell, quote the query:",
                       "   vtq '*.bak; [rm #1]'",
                       "   vtq 'a,b; *.gif, *.bmp; [bytecount]'",
                   });
    default:
      return {};
  }
}

// The prompt after each page but the last.
constexpr std::array<std::string_view, kPageCount - 1> kPagePrompts = {
    "More", "More", "More Examples", "More Examples"};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string bannerText() {
  return "\n*- Orventa V(2.0c/release) * August 10, 1993"
         "\n*- Free software, owned by its authors and provided as is"
         "\n*- Published by the vtq project, without warranty of any kind";
}

void showBanner(HostConsole& console) {
  console.write(bannerText());
}

bool isHelpWord(std::string_view word) {
  // "--help" is what every user of a POSIX shell tries first.
  for (std::string_view helpWord : {"help", "?", "/?", "-?", "--help"}) {
    if (equalsIgnoringCase(word, helpWord)) {
      return true;
    }
  }
  return false;
}

bool isVersionForm(const std::vector<std::string>& words) {
  return words.size() == 1 && equalsIgnoringCase(words.front(), "--version");
}

std::string versionLine() {
  return "vtq " VTQ_VERSION "\n";
}

std::string usageText(CommandSyntax syntax) {
  // cmd.exe and PowerShell need the query in double quotes, as the help tells.
  return syntax == CommandSyntax::kCmd
             ? "\n\nSyntax: vTQ \"DRIVES ; FILE-SPECS ; COMMAND\"\n        vTQ /? (or) vTQ Help\n"
             : "\n\nSyntax: vTQ DRIVES ; FILE-SPECS ; COMMAND\n        vTQ /? (or) vTQ Help\n";
}

bool checkUsage(Platform& platform, const std::vector<std::string>& words) {
  if (words.empty()) {
    platform.write(usageText(platform.commandSyntax()));
    return true;
  }
  if (words.size() == 1 && isHelpWord(words.front())) {
    showHelp(platform);
    return true;
  }
  return false;
}

std::string helpPage(int index, CommandSyntax syntax) {
  switch (index) {
    case 0:
      return disclaimerPage();
    case 1:
      return searchExamplesPage() + "\n" + hostAdvice(index, syntax);
    case 2:
      return syntaxRulesPage() + "\n" + hostAdvice(index, syntax);
    case 3:
      return commandExamplesPage() + "\n" + hostAdvice(index, syntax);
    case 4:
      return commandsContinuedPage(syntax) + "\n" + hostAdvice(index, syntax);
    default:
      return {};
  }
}

void showHelp(Platform& platform) {
  for (int page = 0; page < kPageCount; ++page) {
    platform.clearScreen();
    platform.write(helpPage(page, platform.commandSyntax()) + "\n");
    const bool lastPage = page == kPageCount - 1;
    if (!lastPage && !askAfterBlankLine(platform, kPagePrompts[page])) {
      return;
    }
  }
}

}  // namespace vtq
