// SPDX-License-Identifier: MIT
#include "demo/builder/page_typesetter.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace demo {
namespace {

// How one language's book is set, in layout pixels.
struct Style {
  // Every size and distance here is in layout pixels, the units of PageGeometry.
  const char* language;  // for Pango's shaping and line breaking
  const char* family;
  double body_size;
  double pitch;  // the line grid
  double indent;
  bool indent_first;  // the first paragraph of a section is indented too
  double heading_size;
  bool heading_italic;
  double title_size;
  const char* press;
};

// English: a 13 px body on a 21 px grid, a 20 px indent on all but a section's first paragraph,
// and italic headings.
constexpr Style kEnglish = {"en", "Noto Serif", 13, 21, 20, false, 15, true, 30,
                            "VELLUM DEMO PRESS"};
// Chinese: a 15 px body on a 27 px grid, so the 420 px measure holds 420 / 15 = 28 characters; the
// 30 px indent is two characters, and every paragraph gets it.
constexpr Style kChinese = {"zh-cn", "Noto Serif CJK SC", 15, 27, 30, true, 18, false, 30,
                            "Vellum 示范出版社"};

constexpr double kSmallSize = 10.5;  // running head, folio, press
constexpr double kGrey = 0.55;       // their ink
constexpr int kSectionSink = 4;  // blank lines above a section's heading

// Adapts g_object_unref as the deleter of LayoutPtr.
void UnrefObject(void* p) { g_object_unref(p); }
using LayoutPtr = std::shared_ptr<PangoLayout>;

// One line of a layout, placed on a page.
struct PlacedLine {
  // Shared, so that the layout and its shaped lines live until Render draws the page.
  LayoutPtr layout;
  // Which line of the layout this is.
  int index = 0;
  double x = 0;         // of the line's left end
  double baseline = 0;
  double ink = 1;       // 1 body text, kGrey for the running head and folio
};

// What one page will show, collected before anything is drawn.
struct PagePlan {
  std::vector<PlacedLine> lines;
  std::vector<std::pair<double, double>> ornaments;  // centres of drawn ornaments
};

class Typesetter {
 public:
  // Hinting and hint metrics are off and antialiasing is grey, so glyph positions scale linearly
  // with the density. The language steers Pango's shaping and line breaking.
  Typesetter(const Style& style, const PageGeometry& geometry)
      : style_(style), geometry_(geometry) {
    context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_language(context_, pango_language_from_string(style.language));
  }
  ~Typesetter() { g_object_unref(context_); }

  // Pango falls back to another face when a family is missing, so the check compares the family
  // actually loaded with the one asked for.
  bool HasFont(std::string* error) {
    PangoFontDescription* desc = Font(style_.body_size, false);
    PangoFont* font = pango_context_load_font(context_, desc);
    bool found = false;
    if (font) {
      PangoFontDescription* loaded = pango_font_describe(font);
      found = std::string(pango_font_description_get_family(loaded)) == style_.family;
      pango_font_description_free(loaded);
      g_object_unref(font);
    }
    pango_font_description_free(desc);
    if (!found) *error = std::string("no font \"") + style_.family + "\" (fonts-noto-core, fonts-noto-cjk)";
    return found;
  }

  // Plan 0 is the title page. Each body page gets a running head and a folio giving its position
  // in the book, so the first body page is numbered 2.
  void Set(const Story& story, TypesetBook* book) {
    TitlePage(story);
    Body(story);
    for (size_t i = 0; i < plans_.size(); ++i) {
      if (i > 0) RunningHeadAndFolio(story.title, static_cast<int>(i + 1), &plans_[i]);
      book->pages.push_back(Render(plans_[i]));
    }
    book->unknown_glyphs = unknown_glyphs_;
    // The average count of characters on full lines, rounded; 0 when no paragraph ran past one
    // line.
    book->characters_per_line = full_lines_ ? static_cast<int>(std::lround(
                                                  static_cast<double>(full_line_characters_) / full_lines_))
                                            : 0;
  }

 private:
  PangoFontDescription* Font(double size, bool italic) const {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, style_.family);
    // An absolute size: the number is pixels, not points.
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    if (italic) pango_font_description_set_style(desc, PANGO_STYLE_ITALIC);
    return desc;
  }

  // 540 - 2 × 60 = 420 with the default geometry.
  double BodyWidth() const { return geometry_.width - 2.0 * geometry_.side; }

  // Every layout made here, running heads and folios included, adds its count of glyphs no font
  // had.
  LayoutPtr Layout(const std::string& text, double size, bool italic, double width,
                   PangoAlignment align, double indent, bool justify) {
    LayoutPtr layout(pango_layout_new(context_), UnrefObject);
    PangoFontDescription* desc = Font(size, italic);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    // Breaks at words, and inside a word only when it is wider than the line.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout.get(), align);
    pango_layout_set_indent(layout.get(), static_cast<int>(indent * PANGO_SCALE));
    pango_layout_set_justify(layout.get(), justify);
    pango_layout_set_text(layout.get(), text.c_str(), -1);
    unknown_glyphs_ += pango_layout_get_unknown_glyphs_count(layout.get());
    return layout;
  }

  // The left end of each line, from the layout's own alignment and indent.
  static std::vector<double> LineStarts(PangoLayout* layout) {
    // logical.x is the line's offset within the layout width, which carries centring and the first
    // line's indent. The do-while records the iterator's first line before stepping on.
    std::vector<double> starts;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      starts.push_back(static_cast<double>(logical.x) / PANGO_SCALE);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    return starts;
  }

  // Places every line of `layout` from `x` at consecutive `baselines`.
  void PlaceAll(const LayoutPtr& layout, double x, double first_baseline, double pitch,
                PagePlan* page, double ink = 1) {
    // Line i gets the baseline first_baseline + i × pitch and its own left end.
    const std::vector<double> starts = LineStarts(layout.get());
    for (size_t i = 0; i < starts.size(); ++i) {
      page->lines.push_back({layout, static_cast<int>(i), x + starts[i], first_baseline + i * pitch, ink});
    }
  }

  double LayoutHeight(PangoLayout* layout) const {
    int w, h;
    pango_layout_get_pixel_size(layout, &w, &h);
    return h;
  }

  // The title's first baseline sits at 30% of the page height (228 of 760), and its lines are 30 ×
  // 1.35 = 40.5 apart.
  void TitlePage(const Story& story) {
    PagePlan page;
    const double x = geometry_.side, width = BodyWidth();
    const LayoutPtr title = Layout(story.title, style_.title_size, false, width, PANGO_ALIGN_CENTER, 0, false);
    const double title_pitch = style_.title_size * 1.35;
    PlaceAll(title, x, geometry_.height * 0.30, title_pitch, &page);
    // title_end is the baseline of the title's last line. The ornament goes 40 below it and the
    // author's first baseline 92 below it.
    const double title_end = geometry_.height * 0.30 + (pango_layout_get_line_count(title.get()) - 1) * title_pitch;
    page.ornaments.push_back({geometry_.width / 2.0, title_end + 40});
    const LayoutPtr author = Layout(story.author, 16, style_.heading_italic, width, PANGO_ALIGN_CENTER, 0, false);
    PlaceAll(author, x, title_end + 92, 22, &page);
    const LayoutPtr press = Layout(style_.press, kSmallSize, false, width, PANGO_ALIGN_CENTER, 0, false);
    // The press name sits 96 above the page's foot, in grey.
    PlaceAll(press, x, geometry_.height - 96, 16, &page, kGrey);
    plans_.push_back(std::move(page));
  }

  // With the default geometry the head's baseline is 78 - 30 = 48 and the folio's is 760 - 86 + 42
  // = 716, both outside the text grid.
  void RunningHeadAndFolio(const std::string& title, int number, PagePlan* page) {
    const double x = geometry_.side, width = BodyWidth();
    PlaceAll(Layout(title, kSmallSize, style_.heading_italic, width, PANGO_ALIGN_CENTER, 0, false), x,
             geometry_.top - 30, 16, page, kGrey);
    PlaceAll(Layout(std::to_string(number), kSmallSize, false, width, PANGO_ALIGN_CENTER, 0, false), x,
             geometry_.height - geometry_.bottom + 42, 16, page, kGrey);
  }

  // Whole grid rows between the margins: (760 - 78 - 86) / 21 = 28 in English and / 27 = 22 in
  // Chinese.
  int LinesPerPage() const {
    return static_cast<int>((geometry_.height - geometry_.top - geometry_.bottom) / style_.pitch);
  }

  // The baseline of grid row `line` lies 72% of the pitch below the row's top: row 0 in English is
  // at 78 + 15.12 = 93.12.
  double Baseline(int line) const { return geometry_.top + line * style_.pitch + style_.pitch * 0.72; }

  // line_ becomes the first free row of the page just opened.
  void NewPage() {
    plans_.emplace_back();
    line_ = 0;
  }

  // A fresh page first, so the body never shares the title page.
  void Body(const Story& story) {
    NewPage();
    const int per_page = LinesPerPage();
    bool section_start = true;
    for (const StoryBlock& block : story.blocks) {
      if (block.kind == StoryBlock::Kind::kHeading) {
        // Each section opens a new page, a little way down.
        if (line_ > 0) NewPage();
        // Heading rows are not checked against the page's room.
        line_ = kSectionSink;
        const LayoutPtr heading = Layout(block.text, style_.heading_size, style_.heading_italic, BodyWidth(),
                                         PANGO_ALIGN_CENTER, 0, false);
        const std::vector<double> starts = LineStarts(heading.get());
        for (size_t i = 0; i < starts.size(); ++i) {
          plans_.back().lines.push_back({heading, static_cast<int>(i), geometry_.side + starts[i], Baseline(line_), 1});
          ++line_;
        }
        ++line_;  // and after
        section_start = true;
        continue;
      }
      // section_start is also true before any heading, so the story's opening paragraph counts as
      // a section's first.
      const double indent = section_start && !style_.indent_first ? 0 : style_.indent;
      section_start = false;
      const LayoutPtr paragraph = Layout(block.text, style_.body_size, false, BodyWidth(), PANGO_ALIGN_LEFT,
                                         indent, true);
      CountMeasure(paragraph.get());
      const std::vector<double> starts = LineStarts(paragraph.get());
      const int count = static_cast<int>(starts.size());
      for (int i = 0; i < count; ++i) {
        // room is the number of rows left on this page; left is the number of the paragraph's
        // lines still to place, this one included.
        const int room = per_page - line_;
        const int left = count - i;
        // No first line alone at the foot of a page, no last line alone at
        // the head of the next.
        const bool orphan = i == 0 && room == 1 && count > 1;
        const bool widow = room == 1 && left == 2 && i >= 2;
        // room <= 0: the page is full.
        if (room <= 0 || orphan || widow) NewPage();
        plans_.back().lines.push_back({paragraph, i, geometry_.side + starts[i], Baseline(line_), 1});
        ++line_;
      }
    }
  }

  // start_index and length are byte offsets into the layout's UTF-8 text, so g_utf8_strlen counts
  // characters, not bytes. A one-line paragraph adds nothing.
  void CountMeasure(PangoLayout* layout) {
    const int count = pango_layout_get_line_count(layout);
    const char* text = pango_layout_get_text(layout);
    for (int i = 0; i + 1 < count; ++i) {  // the last line is short
      PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
      full_line_characters_ += g_utf8_strlen(text + line->start_index, line->length);
      ++full_lines_;
    }
  }

  PageImage Render(const PagePlan& plan) const {
    PageImage image;
    image.width = geometry_.width * geometry_.density;
    image.height = geometry_.height * geometry_.density;
    // An A8 surface stores only alpha, which is the coverage PageImage holds. At density 2 a 540 ×
    // 760 page gives 1080 × 1520 pixels.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    // Scaling by the density lets the plan's layout-pixel positions be drawn unchanged.
    cairo_scale(cr, geometry_.density, geometry_.density);
    for (const PlacedLine& line : plan.lines) {
      // The source alpha is the line's ink, so grey lines reach at most 55% coverage.
      cairo_set_source_rgba(cr, 0, 0, 0, line.ink);
      cairo_move_to(cr, line.x, line.baseline);
      // The current point is the line's left end on its baseline.
      pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(line.layout.get(), line.index));
    }
    for (const auto& [cx, cy] : plan.ornaments) Ornament(cr, cx, cy);
    cairo_destroy(cr);
    // Flushes pending drawing before the pixels are read.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Surface rows may be padded past the width, so they are copied one at a time into the tightly
    // packed ink vector.
    const int stride = cairo_image_surface_get_stride(surface);
    image.ink.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
      std::copy(data + static_cast<size_t>(y) * stride, data + static_cast<size_t>(y) * stride + image.width,
                image.ink.begin() + static_cast<ptrdiff_t>(y) * image.width);
    }
    cairo_surface_destroy(surface);
    return image;
  }

  // A small diamond between two fine rules.
  static void Ornament(cairo_t* cr, double cx, double cy) {
    // A filled 8 × 8 diamond at 70% ink, then 0.75 px rules running from 12 to 46 px either side
    // of it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_move_to(cr, cx, cy - 4);
    cairo_line_to(cr, cx + 4, cy);
    cairo_line_to(cr, cx, cy + 4);
    cairo_line_to(cr, cx - 4, cy);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.75);
    cairo_move_to(cr, cx - 46, cy);
    cairo_line_to(cr, cx - 12, cy);
    cairo_move_to(cr, cx + 12, cy);
    cairo_line_to(cr, cx + 46, cy);
    cairo_stroke(cr);
  }

  // A reference: the Style must outlive the typesetter, which holds for the two constants.
  const Style& style_;
  const PageGeometry geometry_;
  PangoContext* context_ = nullptr;
  std::vector<PagePlan> plans_;
  // The next free grid row on the last page in plans_.
  int line_ = 0;
  int unknown_glyphs_ = 0;
  // Running totals over full body lines, for characters_per_line.
  long full_line_characters_ = 0;
  long full_lines_ = 0;
};

}  // namespace

// The book is cleared first, and the font check runs before anything is set, so on failure *book
// stays empty.
bool TypesetStory(const Story& story, BookLanguage language, const PageGeometry& geometry,
                  TypesetBook* book, std::string* error) {
  *book = {};
  // Any language other than Chinese uses the English style.
  Typesetter typesetter(language == BookLanguage::kChinese ? kChinese : kEnglish, geometry);
  if (!typesetter.HasFont(error)) return false;
  typesetter.Set(story, book);
  return true;
}

}  // namespace demo

// Fontconfig keeps its caches for the life of the process, on purpose: the
// leak checker of the sanitized build is told not to report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
