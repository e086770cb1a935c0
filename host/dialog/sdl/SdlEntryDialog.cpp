/*
 * Shows one dialog in its own SDL window: it wraps the prompt, places entries and buttons, draws
 * them in software and turns events into an answer. Open builds a new Impl, loads the font, lays
 * out the box and then registers an event watch. The watch copies events into a mutex-guarded
 * queue on the pushing thread; Poll drains that queue, redraws when something changed and hands
 * out the answer once. Layout must follow LoadFont, since the widths come from the glyphs.
 */
#include "host/dialog/sdl/SdlEntryDialog.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "host/window/Window.h"

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kFontPixels = 14;
// The narrowest box: an error's four buttons side by side. A wider text widens it, up to the
// screen.
constexpr int kMinWidth = 420;
constexpr int kMargin = 12;
constexpr int kLineHeight = 20;
constexpr int kFieldHeight = 24;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 28;
constexpr int kAverageAdvance = 8;  // a character's width when no font could be loaded
constexpr SDL_Color kText{20, 20, 20, 255};
constexpr SDL_Color kBackground{236, 236, 236, 255};
constexpr SDL_Color kField{255, 255, 255, 255};
constexpr SDL_Color kFocus{40, 110, 220, 255};

// The lines of a prompt: cut at CR and LF.
std::vector<std::string> Lines(const std::string& text) {
  // Starting with one line means that empty text gives one empty line, and text ending in LF gives
  // an empty last one.
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

// The code point of the UTF-8 character at text[i] and its length in bytes (a malformed byte
// stands for itself).
uint32_t CodePointAt(const std::string& text, size_t i, size_t* bytes) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray continuation
  // byte falls through to 1.
  const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (length == 1 || i + length > text.size()) {
    *bytes = 1;
    return lead;
  }
  // The mask keeps the lead byte's payload bits. For C3 A9 it is 0x1F, leaving 3; then (3 << 6) |
  // 0x29 gives 0xE9.
  uint32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  *bytes = length;
  return code;
}

// The code points of UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0, bytes = 0; i < text.size(); i += bytes) out.push_back(CodePointAt(text, i, &bytes));
  return out;
}

// Removes the last UTF-8 character.
void DropLast(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Continuation bytes look like 10xxxxxx, so popping goes on until the byte that began the
    // character is gone.
    if ((c & 0xC0) != 0x80) return;
  }
}

// One line broken to the width, greedily: after the last blank that fits (the blank is dropped),
// else, as in a path, after the last '/' or '\\' that fits, else after the last character that
// fits; a line takes at least one character.
void WrapLine(const std::string& line, int width, const SdlGlyphAdvance& advance, std::vector<std::string>& out) {
  struct Character {
    size_t at;  // its first byte
    int advance;
  };
  std::vector<Character> characters;
  for (size_t i = 0, bytes = 0; i < line.size(); i += bytes) {
    const uint32_t code = CodePointAt(line, i, &bytes);
    characters.push_back({i, advance(code)});
  }
  // One past the last character maps to the line's end, so a cut there is valid too.
  const auto byteAt = [&](size_t k) { return k < characters.size() ? characters[k].at : line.size(); };
  size_t first = 0;
  do {
    size_t end = first, blank = 0, separator = 0;
    int used = 0;
    // The first character is taken even when it is wider than the width; otherwise the outer loop
    // would not advance.
    while (end < characters.size() && (end == first || used + characters[end].advance <= width)) {
      // A blank at the very start is not a break, as cutting there would give an empty line.
      if (line[characters[end].at] == ' ' && end > first) blank = end;
      used += characters[end].advance;
      ++end;
      // The index after the separator, so the slash stays at the end of the upper line:
      // "/usr/share" at 8 pixels a character and width 40 gives "/usr/" and "share".
      if (line[characters[end - 1].at] == '/' || line[characters[end - 1].at] == '\\') separator = end;
    }
    // A blank just past the width still counts, since it is dropped. At 8 pixels a character and
    // width 40, "hello world" stops at index 5, which is the blank, and gives "hello" and "world".
    if (end < characters.size() && line[characters[end].at] == ' ') blank = end;
    if (end == characters.size()) {
      out.push_back(line.substr(byteAt(first)));
      return;
    }
    if (blank > first) {
      out.push_back(line.substr(byteAt(first), byteAt(blank) - byteAt(first)));
      first = blank + 1;
    } else {
      const size_t cut = separator > first ? separator : end;
      out.push_back(line.substr(byteAt(first), byteAt(cut) - byteAt(first)));
      first = cut;
    }
  } while (first < characters.size());
}

bool Inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// The events a dialog acts on; the rest are never copied.
bool Wanted(const SDL_Event& event) {
  switch (event.type) {
    case SDL_TEXTINPUT:
    case SDL_KEYDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_WINDOWEVENT:
    case SDL_QUIT:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::string> SdlDialog_WrapText(const std::string& text, int width, const SdlGlyphAdvance& advance) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) {
      lines.push_back(line);
    } else {
      WrapLine(line, width, advance, lines);
    }
  }
  return lines;
}

// The state of one dialog from Open to its answer. Open replaces the whole object, so no text,
// answer or queued event carries over from the dialog before.
struct CSdlEntryDialog::Impl {
  DialogRequest request;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string fields[2];
  // How many of fields and fieldRects are in use; focus stays below it whenever it is not 0.
  int fieldCount = 0;
  int focus = 0;
  bool answered = false;
  bool dirty = true;
  DialogAnswer answer;
  SDL_Rect fieldRects[2] = {};
  // The two answers' buttons: okRect also serves as Yes and Abort, cancelRect as No and Ignore.
  SDL_Rect okRect = {}, cancelRect = {};
  bool hasCancel = true;
  // The prompt's lines as the box's width breaks them, how many are shown at once (the box grows
  // with them up to the screen; the rest scroll) and the first one shown.
  int width = kMinWidth;
  std::vector<std::string> lines;
  int shownLines = 1;
  int firstLine = 0;
  // Error reports: the Copy and Clear buttons.
  SDL_Rect copyRect = {}, clearRect = {};
  // The main window was asked to close, or SDL to quit: a modal wait ends on it.
  bool closeRequested = false;
  // The watch runs on whichever thread pushes an event (SDL_PushEvent may be called from any):
  // it only copies the event here, and the main thread acts on it in the next poll.
  std::mutex queuedMutex;
  std::vector<SDL_Event> queued;

  // SDL takes a plain function pointer, hence the static function with the object passed as self.
  // SDL ignores a watch's return value, so the event stays queued for others.
  static int Watch(void* self, SDL_Event* event) {
    static_cast<Impl*>(self)->Queue(*event);
    return 0;
  }

  void Queue(const SDL_Event& event) {
    if (!Wanted(event)) return;
    const std::lock_guard<std::mutex> hold(queuedMutex);
    queued.push_back(event);
  }

  // The queue is swapped out under the lock and handled after its release. An event pushed while
  // handling would run Queue on this same thread, and the mutex cannot be locked twice.
  void HandleQueued() {
    std::vector<SDL_Event> taken;
    {
      const std::lock_guard<std::mutex> hold(queuedMutex);
      taken.swap(queued);
    }
    for (const SDL_Event& event : taken) Handle(event);
  }

  uint32_t Id() const { return window ? SDL_GetWindowID(window) : 0; }

  bool IsError() const { return request.kind == DialogKind::Error; }

  // Limits firstLine to existing lines: with 30 lines it stays within 0 to 29, so scrolling past
  // the end leaves the last line in view.
  void Scroll(int by) { firstLine = std::clamp(firstLine + by, 0, std::max(int(lines.size()) - 1, 0)); }

  // The first answer stands and later ones are ignored. The entries are copied only on OK; a Yes
  // also sets first to "1".
  void Answer(bool ok) {
    if (answered) return;
    if (!ok && !hasCancel) return;  // a message answers only OK; an error Ignore only when allowed
    answered = true;
    answer.ok = ok;
    if (ok && request.kind == DialogKind::Question) answer.first = "1";
    if (ok && fieldCount > 0) answer.first = fields[0];
    if (ok && fieldCount > 1) answer.second = fields[1];
  }

  void Handle(const SDL_Event& event) {
    if (!window || answered) return;
    switch (event.type) {
      case SDL_TEXTINPUT:
        if (event.text.windowID == Id() && fieldCount > 0) fields[focus] += event.text.text;
        break;
      case SDL_KEYDOWN:
        // Returning skips the dirty flag below, so keys typed in another window cause no redraw
        // here.
        if (event.key.windowID != Id()) return;
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) Answer(true);
        if (event.key.keysym.sym == SDLK_ESCAPE) Answer(false);
        if (event.key.keysym.sym == SDLK_BACKSPACE && fieldCount > 0) DropLast(fields[focus]);
        if (event.key.keysym.sym == SDLK_TAB && fieldCount > 1) focus = (focus + 1) % fieldCount;
        if (event.key.keysym.sym == SDLK_UP) Scroll(-1);
        if (event.key.keysym.sym == SDLK_DOWN) Scroll(1);
        if (event.key.keysym.sym == SDLK_PAGEUP) Scroll(-shownLines);
        if (event.key.keysym.sym == SDLK_PAGEDOWN) Scroll(shownLines);
        break;
      case SDL_MOUSEWHEEL:
        // SDL's wheel.y is positive when scrolling up, which must lower firstLine; one notch moves
        // three lines.
        if (event.wheel.windowID == Id()) Scroll(-3 * event.wheel.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.windowID != Id()) return;
        if (Inside(okRect, event.button.x, event.button.y)) Answer(true);
        if (hasCancel && Inside(cancelRect, event.button.x, event.button.y)) Answer(false);
        // Copies the report as it was given, without the line breaks that wrapping adds.
        if (IsError() && Inside(copyRect, event.button.x, event.button.y))
          HostWindow_SetClipboardText(request.prompt.c_str());
        if (IsError() && Inside(clearRect, event.button.x, event.button.y)) {
          // One blank still wraps to one line. Layout is not run again, so the box keeps its size
          // and the buttons stay where they are.
          request.prompt = " ";
          WrapPrompt();
          firstLine = 0;
        }
        for (int i = 0; i < fieldCount; ++i) {
          if (Inside(fieldRects[i], event.button.x, event.button.y)) focus = i;
        }
        break;
      case SDL_WINDOWEVENT:
        // Closing this window counts as Cancel, so it does nothing for a message, or for an error
        // that may not be ignored.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == Id()) Answer(false);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID != Id()) closeRequested = true;
        break;
      case SDL_QUIT:
        closeRequested = true;
        break;
      default:
        return;
    }
    dirty = true;
  }

  // Failure is not fatal: face stays null, DrawText then draws nothing and Advance returns a fixed
  // width, so layout and buttons still work.
  void LoadFont() {
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFontPath, 0, &face) != 0) {
      g_RunnerLog->Output("DIALOG: [%s] cannot be loaded; the dialog shows no text\n", kFontPath);
      face = nullptr;
      return;
    }
    FT_Set_Pixel_Sizes(face, 0, kFontPixels);
  }

  // A character's advance in pixels, as DrawText moves on by it.
  int Advance(uint32_t code) const {
    if (!face) return kAverageAdvance;
    // FreeType gives advances in 1/64 pixel: 640 >> 6 is 10. A character that fails to load takes
    // no width, matching DrawText, which skips it.
    return FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0 ? int(face->glyph->advance.x >> 6) : 0;
  }
  int TextWidth(const std::string& text) const {
    int sum = 0;
    for (const uint32_t code : CodePoints(text)) sum += Advance(code);
    return sum;
  }
  void WrapPrompt() {
    // Needs width to be set already. At 420 the text gets 420 - 24 = 396 pixels.
    lines = SdlDialog_WrapText(request.prompt, width - 2 * kMargin, [this](uint32_t code) { return Advance(code); });
  }

  void DrawText(const std::string& text, int x, int baseline) {
    if (!face) return;
    for (const uint32_t code : CodePoints(text)) {
      if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot glyph = face->glyph;
      const FT_Bitmap& bitmap = glyph->bitmap;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
          // The rendered glyph holds one coverage byte per pixel, used as alpha, so edges are
          // smooth only with the blend mode that Draw sets.
          const uint8_t alpha = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
          if (alpha == 0) continue;
          SDL_SetRenderDrawColor(renderer, kText.r, kText.g, kText.b, alpha);
          // bitmap_top counts upwards from the baseline while screen y grows downwards, hence the
          // subtraction.
          SDL_RenderDrawPoint(renderer, x + glyph->bitmap_left + int(column), baseline - glyph->bitmap_top + int(row));
        }
      }
      x += int(glyph->advance.x >> 6);
    }
  }

  void Fill(const SDL_Rect& rect, SDL_Color colour) {
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderFillRect(renderer, &rect);
  }

  void Outline(const SDL_Rect& rect, SDL_Color colour) {
    SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderDrawRect(renderer, &rect);
  }

  void Button(const SDL_Rect& rect, const char* label) {
    Fill(rect, kField);
    Outline(rect, kText);
    DrawText(label, rect.x + 12, rect.y + rect.h - 9);
  }

  void Draw() {
    // Polls come often; without a change nothing is drawn.
    if (!dirty || !renderer) return;
    dirty = false;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, kBackground.r, kBackground.g, kBackground.b, 255);
    SDL_RenderClear(renderer);
    int y = kMargin + kLineHeight - 5;
    for (int i = firstLine; i < int(lines.size()) && i < firstLine + shownLines; ++i) {
      DrawText(lines[size_t(i)], kMargin, y);
      y += kLineHeight;
    }
    for (int i = 0; i < fieldCount; ++i) {
      Fill(fieldRects[i], kField);
      Outline(fieldRects[i], i == focus ? kFocus : kText);
      // One star for each code point, not each byte, so a two-byte character shows as one star.
      const std::string shown = i == 1 ? std::string(CodePoints(fields[i]).size(), '*') : fields[i];
      // The caret stands at the end because typing and Backspace only change the end of the text.
      DrawText(shown + (i == focus ? "|" : ""), fieldRects[i].x + 4, fieldRects[i].y + kFieldHeight - 7);
    }
    const bool question = request.kind == DialogKind::Question;
    Button(okRect, IsError() ? "Abort" : question ? "Yes" : "OK");
    if (hasCancel) Button(cancelRect, IsError() ? "Ignore" : question ? "No" : "Cancel");
    if (IsError()) {
      Button(copyRect, "Copy");
      Button(clearRect, "Clear");
    }
    SDL_RenderPresent(renderer);
  }

  void Layout() {
    fieldCount = request.kind == DialogKind::Input ? 1 : request.kind == DialogKind::Login ? 2 : 0;
    hasCancel = IsError() ? request.ignoreAllowed : request.kind != DialogKind::Message;
    fields[0] = request.first;
    fields[1] = request.second;
    // As wide as the prompt's widest line and as high as its lines, up to the screen; lines wider
    // than the screen break at word boundaries, and lines past its height scroll.
    SDL_Rect screen{0, 0, kMinWidth, 480};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &screen) != 0) SDL_GetDisplayBounds(0, &screen);
    int widest = 0;
    for (const std::string& line : Lines(request.prompt)) widest = std::max(widest, TextWidth(line));
    // The upper limit is raised to kMinWidth because std::clamp needs its low bound not above its
    // high one. A widest line of 600 gives 624; on a screen 500 wide the box is 500 and the line
    // wraps at 476.
    width = std::clamp(widest + 2 * kMargin, kMinWidth, std::max(screen.w, kMinWidth));
    WrapPrompt();
    // The height of everything but the prompt, which must match the steps of y below. A login
    // needs 12 + 6 + 60 + 6 + 28 + 12 = 124, so a usable height of 480 leaves room for (480 - 124)
    // / 20 = 17 lines.
    const int rest =
        kMargin + kMargin / 2 + fieldCount * (kFieldHeight + kMargin / 2) + kMargin / 2 + kButtonHeight + kMargin;
    shownLines = std::clamp(int(lines.size()), 1, std::max((screen.h - rest) / kLineHeight, 1));
    int y = kMargin + shownLines * kLineHeight + kMargin / 2;
    for (int i = 0; i < fieldCount; ++i) {
      fieldRects[i] = {kMargin, y, width - 2 * kMargin, kFieldHeight};
      y += kFieldHeight + kMargin / 2;
    }
    y += kMargin / 2;
    // At width 420 OK starts at 216 and Cancel at 318. Copy and Clear start at 12 and 114, so the
    // four buttons fit with gaps of 12.
    okRect = {width - 2 * (kButtonWidth + kMargin), y, kButtonWidth, kButtonHeight};
    cancelRect = {width - (kButtonWidth + kMargin), y, kButtonWidth, kButtonHeight};
    // A lone button takes the right-hand place. Both rectangles are then the same, so cancelRect
    // may be used only after checking hasCancel.
    if (!hasCancel) okRect = cancelRect;
    copyRect = {kMargin, y, kButtonWidth, kButtonHeight};
    clearRect = {2 * kMargin + kButtonWidth, y, kButtonWidth, kButtonHeight};
    SDL_SetWindowSize(window, width, y + kButtonHeight + kMargin);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }

  void Close() {
    // The watch goes first, since it holds a raw pointer to this object. After it the face is
    // freed before its library and the renderer before its window; the nulled pointers let a
    // second call find nothing to free.
    SDL_DelEventWatch(&Impl::Watch, this);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
    face = nullptr;
    library = nullptr;
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
  }
};

namespace {
// The open dialog's window id, for SdlDialog_EntryWindowId: read by tests from any thread.
std::atomic<uint32_t> g_openWindowId{0};
}  // namespace

// An Impl exists from the start, so Poll, Close and the queries work before the first Open.
CSdlEntryDialog::CSdlEntryDialog() : m_impl(std::make_unique<Impl>()) {}

CSdlEntryDialog::~CSdlEntryDialog() { Close(); }

bool CSdlEntryDialog::Open(const DialogRequest& request) {
  // Must precede the replacement of m_impl, whose old object is still registered with SDL while a
  // dialog is open.
  Close();
  m_impl = std::make_unique<Impl>();
  Impl& d = *m_impl;
  d.request = request;
  const char* const title = request.kind == DialogKind::Login   ? "Login"
                            : request.kind == DialogKind::Error ? "Code Error"
                                                                : request.caption.c_str();
  // The dialog draws in software: its window's pixels need no GPU renderer behind them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The size is provisional; Layout sets the real one once the text has been measured.
  d.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kMinWidth, 120, SDL_WINDOW_SHOWN);
  if (d.window) d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.window || !d.renderer) {
    g_RunnerLog->Output("DIALOG: [sdl] the dialog window cannot be made: %s\n", SDL_GetError());
    // Frees the window when only the renderer failed.
    d.Close();
    return false;
  }
  d.LoadFont();
  d.Layout();
  SDL_AddEventWatch(&Impl::Watch, &d);
  SDL_StartTextInput();
  // Published after the watch is registered, so an event pushed by a thread that has seen this id
  // reaches the queue.
  g_openWindowId = d.Id();
  d.Draw();
  return true;
}

bool CSdlEntryDialog::Poll(DialogAnswer& answer) {
  Impl& d = *m_impl;
  if (!d.window) return false;
  // Pumping runs the watch for new system events but takes none off SDL's queue, so the main
  // window's pump still gets them.
  SDL_PumpEvents();
  d.HandleQueued();
  d.Draw();
  if (!d.answered) return false;
  answer = d.answer;
  // The answer is copied out before this. With the window gone, further polls return false until
  // the next Open.
  Close();
  return true;
}

void CSdlEntryDialog::Close() {
  uint32_t id = m_impl->Id();
  // The id is read before the window is destroyed, and cleared only if it is still the published
  // one, so closing this dialog leaves another's id in place.
  if (id != 0) g_openWindowId.compare_exchange_strong(id, 0);
  m_impl->Close();
}

// Still readable after Close, which keeps the Impl; the next Open resets it.
bool CSdlEntryDialog::CloseRequested() const { return m_impl->closeRequested; }

uint32_t CSdlEntryDialog::WindowId() const { return m_impl->Id(); }

uint32_t SdlDialog_EntryWindowId() { return g_openWindowId; }
