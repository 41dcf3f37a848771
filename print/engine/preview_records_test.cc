// The engine's records: layouts, and the copy-data readers refusing records that are too short.
// Built with AddressSanitizer: each short record lies in a buffer of exactly its length, so a read
// past its end would stop the test.
#include "print/engine/preview_records.h"

#include <gtest/gtest.h>

#include <memory>

#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"

namespace print::engine {
namespace {

// A record copied into a heap block of exactly `n` bytes (ASan sees every byte beyond).
struct Exact {
  // The block is at least one byte, so n == 0 still gives a real pointer. The view nevertheless
  // reports length n, and only the first n bytes of the record are copied.
  Exact(const std::string& bytes, std::size_t n) : data(new std::uint8_t[n ? n : 1]), length(n) {
    std::memcpy(data.get(), bytes.data(), std::min(n, bytes.size()));
  }
  // The view gets the cut length, not the record's size, so each reader must decide from `length`
  // alone.
  PreviewCopyData view() const { return PreviewCopyData(data.get(), length); }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t length;
};

// Options are four-byte little-endian fields at offsets 2, 6, ..., 198. Writing 0x01020304 at
// offset 66 puts 0x04 at byte 66 and 0x01 at byte 69.
TEST(PreviewOptions, StartsWithSize200AndZeros) {
  PreviewOptions o;
  EXPECT_EQ(o.size(), 200);
  EXPECT_EQ(o.bytes()[0], 200);
  EXPECT_EQ(o.bytes()[1], 0);
  for (std::size_t off = 2; off < 200; off += 4) EXPECT_EQ(o.option(off), 0u);
  o.setOption(PreviewOptions::kLockAtFirstPaint, 0x01020304);
  EXPECT_EQ(o.bytes()[66], 0x04);
  EXPECT_EQ(o.bytes()[69], 0x01);
  EXPECT_EQ(o.option(66), 0x01020304u);
  // Offset 198 plus four bytes would end at byte 201, beyond the 200-byte block, so it reads as 0.
  EXPECT_EQ(o.option(198), 0u);  // would reach byte 201: not an option
}

TEST(PreviewCopyData, Code7TitleNeedsItsTerminatorInsideTheRecord) {
  auto rec = PreviewCopyDataBuilder(7).text(6, "Rechnung").bytes();
  // Every length short of the whole record must refuse the title, down to the last byte before the
  // text's end.
  for (std::size_t n = 0; n < rec.size(); ++n) {
    Exact e(rec, n);
    EXPECT_FALSE(e.view().title().has_value()) << n;
    // The code lives in the six-byte head, so lengths 0 to 5 have none.
    if (n < 6) {
      EXPECT_FALSE(e.view().code().has_value()) << n;
    }
  }
  Exact full(rec, rec.size());
  EXPECT_EQ(*full.view().code(), 7u);
  EXPECT_EQ(*full.view().title(), "Rechnung");
}

TEST(PreviewCopyData, Code8ItemAndFlagUpToByte11) {
  auto rec =
      PreviewCopyDataBuilder(PreviewCopyData::kCodeLock).u16(6, PreviewCopyData::kItemMainCloseLock).u32(8, 1).bytes();
  // The item is a u16 at bytes 6–7 and the flag a u32 at bytes 8–11, which makes 12 bytes in all.
  ASSERT_EQ(rec.size(), 12u);
  // Eight bytes still cover the item, which ends at byte 7, but not the flag. Eleven bytes fall
  // one short of it.
  Exact short8(rec, 8);
  EXPECT_EQ(*short8.view().lockItem(), PreviewCopyData::kItemMainCloseLock);
  EXPECT_FALSE(short8.view().lockFlag().has_value());
  Exact short11(rec, 11);
  EXPECT_FALSE(short11.view().lockFlag().has_value());
  Exact short7(rec, 7);
  EXPECT_FALSE(short7.view().lockItem().has_value());
  Exact full(rec, 12);
  EXPECT_EQ(*full.view().lockFlag(), 1u);
}

TEST(PreviewCopyData, Code9ShowRequestUpToByte13) {
  auto rec = PreviewCopyDataBuilder(9).u32(10, PreviewCopyData::kShowMinimized).bytes();
  // The request is a u32 at bytes 10–13, so it needs 14 bytes, and lengths 0 to 13 must all fail.
  for (std::size_t n = 0; n < 14; ++n) EXPECT_FALSE(Exact(rec, n).view().showRequest().has_value()) << n;
  EXPECT_EQ(*Exact(rec, 14).view().showRequest(), 2u);
}

TEST(PreviewCopyData, Code10SubCode6NeedsByte103AndTheFullImageByte209) {
  PreviewOptions image;
  image.setOption(54, 4);
  image.setOption(90, 77);
  // The sub-code is a u32 at 6–9 and needs 10 bytes. The 200-byte image starts at byte 10 and ends
  // at byte 209.
  auto rec = PreviewCopyDataBuilder(10).u32(6, 6).image(image).bytes();
  ASSERT_EQ(rec.size(), 210u);
  EXPECT_FALSE(Exact(rec, 9).view().optionSubCode().has_value());
  EXPECT_EQ(*Exact(rec, 10).view().optionSubCode(), 6u);
  EXPECT_FALSE(Exact(rec, 103).view().subCode6Options().has_value());
  auto six = Exact(rec, 104).view().subCode6Options();
  ASSERT_TRUE(six.has_value());
  EXPECT_EQ((*six)[3], 4u);   // option 54
  EXPECT_EQ((*six)[7], 77u);  // option 90
  PreviewOptions out;
  EXPECT_FALSE(Exact(rec, 209).view().readImage(&out));
  EXPECT_TRUE(Exact(rec, 210).view().readImage(&out));
  EXPECT_EQ(out.option(90), 77u);
  EXPECT_EQ(out.size(), 200);

  // A preview frame writes the application's options back into the record, only when it is whole.
  PreviewOptions app;
  app.setOption(66, 1);
  Exact shortRec(rec, 209);
  // Writing back follows the same rule as reading: 209 bytes are refused, and nothing is written.
  EXPECT_FALSE(writeOptionImage(shortRec.data.get(), shortRec.length, app));
  Exact whole(rec, 210);
  EXPECT_TRUE(writeOptionImage(whole.data.get(), whole.length, app));
  EXPECT_EQ(readU16(whole.data.get() + 10), 200);
  EXPECT_EQ(readU32(whole.data.get() + 76), 1u);
}

TEST(PreviewCopyData, Code16HasOnlyTheHead) {
  auto rec = PreviewCopyDataBuilder(16).bytes();
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_EQ(*Exact(rec, 6).view().code(), 16u);
  EXPECT_FALSE(Exact(rec, 5).view().code().has_value());
  // A null pointer gives no code even when it claims 100 bytes.
  EXPECT_FALSE(PreviewCopyData(nullptr, 100).code().has_value());
}

TEST(PreviewCopyData, Code17TabNumberAndTextChoice) {
  auto shortText = PreviewCopyDataBuilder(17, 89).u16(10, 2).text(16, "Seite 2").bytes();
  ASSERT_EQ(shortText.size(), 89u);
  // The tab number is a u16 at bytes 10–11, so it needs 12 bytes.
  EXPECT_FALSE(Exact(shortText, 11).view().tabNumber().has_value());
  EXPECT_EQ(*Exact(shortText, 12).view().tabNumber(), 2);
  // Byte 88 chooses between the text at 16 and the one at 88. Without that byte no text can be
  // chosen.
  EXPECT_FALSE(Exact(shortText, 88).view().tabText().has_value());  // byte 88 decides
  EXPECT_EQ(*Exact(shortText, 89).view().tabText(), "Seite 2");

  // Byte 88 is nonzero here, so the text starting at 88 is taken instead of "kurz".
  auto longText = PreviewCopyDataBuilder(17).u16(10, 1).text(16, "kurz").text(88, "Der lange Name").bytes();
  EXPECT_EQ(*Exact(longText, longText.size()).view().tabText(), "Der lange Name");
  // Dropping the last byte removes the long text's terminator.
  EXPECT_FALSE(Exact(longText, longText.size() - 1).view().tabText().has_value());  // no terminator

  // The text at 16 may run up to the zero at byte 88, never beyond.
  std::string full(89, 'x');
  full[88] = 0;
  // The 'x' characters from byte 16 through byte 87 make 72 characters.
  EXPECT_EQ(*Exact(full, 89).view().tabText(), std::string(72, 'x'));
}

TEST(JobDialogParams, CarriesOwnerAndANativeAddress) {
  static const char ext[] = ".kzf";
  JobDialogParams p(0x10005, ext);
  EXPECT_EQ(readU16(p.data()), JobDialogParams::kSize);
  // A six-byte head, then the pointer itself, then 12 zero bytes: 26 bytes with eight-byte
  // pointers.
  EXPECT_EQ(JobDialogParams::kSize, 6 + sizeof(void*) + 12);
  std::uint32_t owner = 0;
  const char* got = nullptr;
  ASSERT_TRUE(JobDialogParams::read(p.data(), &owner, &got));
  EXPECT_EQ(owner, 0x10005u);
  // The read gives back the same address that was stored, so the caller's text must outlive the
  // block.
  EXPECT_EQ(got, ext);
  JobDialogParams open(7, nullptr);
  ASSERT_TRUE(JobDialogParams::read(open.data(), &owner, &got));
  EXPECT_EQ(got, nullptr);
  // A leading size of 22 with the rest zero does not match `kSize`, and the read refuses it.
  std::uint8_t wrong[JobDialogParams::kSize] = {22};
  EXPECT_FALSE(JobDialogParams::read(wrong, &owner, &got));
  for (std::size_t i = 6 + sizeof(void*); i < JobDialogParams::kSize; ++i) EXPECT_EQ(p.data()[i], 0);
}

TEST(EngineEntries, OrdinalsAreUniqueAndNamed) {
  // Names must all differ. Ordinal 0 means an entry without an ordinal, as `PreviewDlgHook` has,
  // so only nonzero ordinals are compared.
  EXPECT_EQ(std::size(kEntries), 54u);
  for (const auto& a : kEntries)
    for (const auto& b : kEntries)
      if (&a != &b) {
        EXPECT_STRNE(a.name, b.name);
        if (a.ordinal) {
          EXPECT_NE(a.ordinal, b.ordinal);
        }
      }
  EXPECT_EQ(ordinalOf("KZSetCommandLine"), 792);
  EXPECT_EQ(ordinalOf("PreviewDlgHook"), 0);
  EXPECT_STREQ(entryWithOrdinal(596), "KZResourceLibraryName");
  EXPECT_EQ(entryWithOrdinal(597), nullptr);
  EXPECT_EQ(kMsgPreviewReady, 0x416u);
  EXPECT_EQ(kHookPrintRange, 0x41Bu);
  EXPECT_EQ(kCtlCurrentPrinter, 0x421u);
  EXPECT_TRUE(kzTrue(0x0001));
  // A bit only above the low 16 does not count as true.
  EXPECT_FALSE(kzTrue(0x10000));
}

TEST(SmallBlocks, CommandDialogAndInfoRecord) {
  CommandDialogBlock b(0xABCD);
  // A 30-byte block whose value sits at byte 14. An `InfoRecord` starts as a 100-byte block with
  // count 0.
  EXPECT_EQ(readU16(b.bytes.data()), 30);
  EXPECT_EQ(readU32(b.bytes.data() + 14), 0xABCDu);
  InfoRecord r;
  EXPECT_EQ(readU16(r.bytes.data()), 100);
  EXPECT_EQ(r.count(), 0);
}

}  // namespace
}  // namespace print::engine
