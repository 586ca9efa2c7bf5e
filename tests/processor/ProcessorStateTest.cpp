/*
 * Tests how the processor saves and restores its state as a host block. The block is an eight-byte
 * header, UTF-8 XML text and a trailing zero byte. The XML root carries the bloom profile and the
 * program as attributes and has one child per parameter. The helpers save and restore through the
 * host calls, strip the header to read the text, wrap any text as a block, and edit the
 * processor's own saved XML before wrapping it again. Snapshot and Settings capture everything a
 * restore can change, so each test compares the state before and after. The cases cover the saved
 * layout, round trips, damaged or hostile blocks, loose parsing of bloom, program and values, and
 * limits on size, nesting and attribute counts.
 */
#include "FactoryPresets.h"
#include "ProcessorTestSupport.h"
#include "StateBlock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

namespace
{
// Gives the block exactly as getStateInformation would hand it to a host.
juce::MemoryBlock saveState(TondoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restoreState(TondoAudioProcessor& processor, const juce::MemoryBlock& block)
{
    // The host call takes a pointer and an int size, so the block's size is narrowed to int here.
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

juce::String xmlText(const juce::MemoryBlock& block)
{
    // Skips the 8-byte header and drops the trailing zero byte, so 8 + 1 = 9 bytes are not text.
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8,
                                  static_cast<int>(block.getSize()) - 9);
}

std::unique_ptr<juce::XmlElement> savedXml(TondoAudioProcessor& processor)
{
    const auto block = saveState(processor);
    // Parses the block with JUCE's own reader, which gives null if the block is not in its format.
    return juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
}

// A block as the processor writes it, around any XML text.
juce::MemoryBlock blockAround(const juce::String& text)
{
    return stateBlockAround(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The processor's own saved state with the root's attributes edited.
juce::MemoryBlock stateWith(TondoAudioProcessor& source, const std::function<void(juce::XmlElement&)>& edit)
{
    // The edit goes through JUCE's copyXmlToBinary, so the resulting block differs from a real
    // save only in what the edit changed.
    auto xml = savedXml(source);
    edit(*xml);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

// Band gains rise from 0.2 in steps of 0.05 to 0.95 at band 15. Every band differs from the
// others, so a band that lands in the wrong place shows.
BloomProfile rampProfile()
{
    BloomProfile profile;
    for (int band = 0; band < 16; ++band)
        profile[static_cast<size_t>(band)] = 0.2f + band * 0.05f;
    return profile;
}

// Everything a restore may change, to see that a refused block changed nothing.
struct Snapshot
{
    std::vector<float> parameters;
    int program;
    BloomProfile bloom;
    // The active row is kept apart from the bloom, so even republishing an equal shape into the
    // other row counts as a change.
    int activeRow;

    explicit Snapshot(TondoAudioProcessor& processor)
        : program(processor.getCurrentProgram()), bloom(TondoAudioProcessorProbe::activeProfile(processor)),
          activeRow(TondoAudioProcessorProbe::activeBloom(processor))
    {
        // Stores the normalised values the host reads, one per parameter, in host order.
        for (auto* parameter : processor.getParameters())
            parameters.push_back(parameter->getValue());
    }

    bool operator==(const Snapshot& other) const
    {
        return parameters == other.parameters && program == other.program && bloom == other.bloom &&
               activeRow == other.activeRow;
    }
};

// A processor that is not in its initial state, so that a restore to defaults would show.
void moveAwayFromDefaults(TondoAudioProcessor& processor)
{
    // Program 5, a nonzero duck, sweep rate index 2 and the ramp bloom all differ from a new
    // instance's values. A restore that fell back to defaults would therefore show.
    processor.setCurrentProgram(5);
    setPlainValue(processor, "duck", 0.4f);
    setPlainValue(processor, "sweeprate", 2.0f);
    TondoAudioProcessorProbe::publishBloomProfile(processor, rampProfile());
}
} // namespace

TEST(ProcessorState, aNewProcessorsBlockHoldsTheWrappedXmlWithBloomProgramAndSeventeenParams)
{
    TondoAudioProcessor processor;
    const auto block = saveState(processor);
    const auto* bytes = static_cast<const unsigned char*>(block.getData());

    // The block must hold at least the header, the terminator and one byte of text.
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ(std::memcmp(bytes, "VC2!", 4), 0);
    // The length field, read as little-endian, counts only the text, which is the block size less
    // the 9 framing bytes.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto text = xmlText(block);
    // The declaration and the root sit on one line, separated by a space, with no newline anywhere
    // in the text.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <tondo bloom=\"")) << text;
    EXPECT_FALSE(text.containsChar('\n'));

    const auto xml = savedXml(processor);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "tondo");
    ASSERT_EQ(xml->getNumAttributes(), 2);
    EXPECT_EQ(xml->getAttributeName(0), "bloom");
    EXPECT_EQ(xml->getAttributeName(1), "program");
    EXPECT_EQ(xml->getStringAttribute("bloom"),
              juce::StringArray::fromTokens("1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 "
                                            "1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000 1.0000",
                                            " ", "")
                  .joinIntoString(","));
    // 16 tokens of six characters plus 15 commas gives 16 * 6 + 15 = 111 characters.
    EXPECT_EQ(xml->getStringAttribute("bloom").length(), 111);
    EXPECT_EQ(xml->getStringAttribute("program"), "0");

    const char* ids[] = {"mix",      "decay",     "lush",      "size",      "predelay", "width",
                         "damp",     "sendhp",    "bassdecay", "duck",      "air",      "sweep",
                         "sweepres", "sweeprate", "freeze",    "syncDecay", "decayDiv"};
    juce::StringArray saved;
    // Ids are collected into a set, so the loop below checks membership, not order. The child
    // count check catches any extra children.
    for (auto* child : xml->getChildWithTagNameIterator("PARAM"))
        saved.add(child->getStringAttribute("id"));
    EXPECT_EQ(xml->getNumChildElements(), 17);
    for (const char* id : ids)
        EXPECT_TRUE(saved.contains(id)) << id;
}

TEST(ProcessorState, savedBloomTextCarriesTheActiveShapeWithFourDecimals)
{
    TondoAudioProcessor processor;

    processor.setCurrentProgram(2);
    auto tokens = juce::StringArray::fromTokens(savedXml(processor)->getStringAttribute("bloom"), ",", "");
    ASSERT_EQ(tokens.size(), 16);
    // These are the Drums program's first and fifth bands, written with four decimals.
    EXPECT_EQ(tokens[0], "0.7555");
    EXPECT_EQ(tokens[4], "0.3027");
    EXPECT_EQ(savedXml(processor)->getStringAttribute("program"), "2");

    processor.setCurrentProgram(0);
    const auto vocal = savedXml(processor)->getStringAttribute("bloom");
    EXPECT_TRUE(vocal.startsWith("0.5500,0.5767,0.6033")) << vocal;
    EXPECT_TRUE(vocal.endsWith(",0.9500")) << vocal;
}

TEST(ProcessorState, savingChangesNothingInTheLiveState)
{
    TondoAudioProcessor processor;
    moveAwayFromDefaults(processor);
    const Snapshot before(processor);

    // The returned block is thrown away, because only side effects on the live state are checked.
    saveState(processor);

    EXPECT_TRUE(Snapshot(processor) == before);
    // Saving must not leave the bloom or the program behind as properties on the live parameter
    // tree.
    EXPECT_FALSE(processor.apvts.state.hasProperty("bloom"));
    EXPECT_FALSE(processor.apvts.state.hasProperty("program"));
}

TEST(ProcessorState, aSavedStateRestoresParametersProgramAndBloomInAFreshProcessor)
{
    TondoAudioProcessor source;
    source.setCurrentProgram(6);
    setPlainValue(source, "duck", 0.33f);
    setPlainValue(source, "syncDecay", 1.0f);
    setPlainValue(source, "decayDiv", 4.0f);
    BloomProfile drawn;
    for (int band = 0; band < 16; ++band)
        drawn[static_cast<size_t>(band)] = std::fmod(band * 0.37f, 1.0f);
    TondoAudioProcessorProbe::publishBloomProfile(source, drawn);

    TondoAudioProcessor restored;
    restoreState(restored, saveState(source));

    EXPECT_EQ(restored.getCurrentProgram(), 6);
    // All 17 normalised values must match within 1e-6, toggles and choices included.
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(restored.getParameters()[i]->getValue(), source.getParameters()[i]->getValue(), 1e-6f)
            << i;
    const BloomProfile bloom = TondoAudioProcessorProbe::activeProfile(restored);
    for (int band = 0; band < 16; ++band)
        EXPECT_NEAR(bloom[static_cast<size_t>(band)], drawn[static_cast<size_t>(band)], 1e-4f) << band;
}

TEST(ProcessorState, restoringAProgramDoesNotApplyItsPreset)
{
    TondoAudioProcessor source;
    source.setCurrentProgram(4);
    setPlainValue(source, "mix", 0.12f);

    TondoAudioProcessor restored;
    restoreState(restored, saveState(source));

    EXPECT_EQ(restored.getCurrentProgram(), 4);
    // Mix keeps the saved 0.12, so only the program number comes back, not the preset's values.
    EXPECT_NEAR(plainValue(restored, "mix"), 0.12f, 1e-6f);
}

TEST(ProcessorState, blocksThatAreNoSavedStateChangeNothing)
{
    TondoAudioProcessor source;
    const auto good = saveState(source);
    const auto* goodBytes = static_cast<const char*>(good.getData());

    // Copies the good block and overwrites its first two 32-bit words, the magic and the length,
    // in host byte order.
    auto withHeader = [&](unsigned int magic, unsigned int length)
    {
        juce::MemoryBlock block(good);
        auto* words = static_cast<unsigned int*>(block.getData());
        words[0] = magic;
        words[1] = length;
        return block;
    };

    struct Row
    {
        const char* name;
        juce::MemoryBlock block;
    };
    // Each row breaks the block in one way. The cases are a block too short to frame, a wrong
    // magic, a zero length or one with the top bit set, text cut short, text that is not
    // well-formed XML, and a block with no root element.
    std::vector<Row> rows = {
        {"empty", juce::MemoryBlock()},
        {"header only", juce::MemoryBlock(goodBytes, 8)},
        {"header and one byte of text", juce::MemoryBlock(goodBytes, 9)},
        {"wrong magic", withHeader(0x21324357u, static_cast<unsigned int>(good.getSize() - 9))},
        {"length field 0", withHeader(0x21324356u, 0u)},
        {"length field with the top bit set", withHeader(0x21324356u, 0x80000010u)},
        {"cut in the middle of the text", juce::MemoryBlock(goodBytes, good.getSize() / 2)},
        {"text that is not XML", blockAround("not xml at all")},
        {"unclosed root", blockAround("<tondo bloom=\"0.5\" program=\"3\">")},
        {"mismatched quotes", blockAround("<tondo bloom=\"0.5 program='3'/>")},
        {"XML declaration only", blockAround("<?xml version=\"1.0\"?>")},
        // JUCE's reader would never return from this one.
        {"a processing instruction followed by text inside the root",
         blockAround("<?xml version=\"1.0\"?> <tondo program=\"3\"><?x?>text</tondo>")},
    };

    // Text that ends on the lead byte of a four-byte character, right at the end of the block:
    // decoding it must not read past the host's memory.
    {
        // Built by hand: the length of 3 covers "<a" plus a lone lead byte. The block then ends on
        // that byte with no terminator after it.
        juce::MemoryBlock truncated;
        juce::MemoryOutputStream out(truncated, false);
        out.writeInt(0x21324356);
        out.writeInt(3);
        out.write("<a\xF0", 3);
        out.flush();
        rows.push_back({"a cut multi-byte character at the very end", truncated});
    }

    // Nesting far deeper than any state: refused unread, however well-formed.
    {
        juce::String deep;
        // 20000 levels of <a> inside the root give well-formed text that is still refused for its
        // depth.
        for (int i = 0; i < 20000; ++i)
            deep << "<a>";
        for (int i = 0; i < 20000; ++i)
            deep << "</a>";
        rows.push_back({"20000 nested elements", blockAround("<tondo>" + deep + "</tondo>")});
    }

    for (const auto& row : rows)
    {
        // Each row gets a new processor, so one row's restore cannot affect the next row.
        TondoAudioProcessor processor;
        moveAwayFromDefaults(processor);
        const Snapshot before(processor);

        // The whole block must be refused, because any partial change would show in the snapshot.
        processor.setStateInformation(row.block.getData(), static_cast<int>(row.block.getSize()));

        EXPECT_TRUE(Snapshot(processor) == before) << row.name;
    }

    TondoAudioProcessor processor;
    moveAwayFromDefaults(processor);
    const Snapshot before(processor);
    // A null pointer and a negative size must both be refused without any change.
    processor.setStateInformation(nullptr, 100);
    processor.setStateInformation(good.getData(), -5);
    EXPECT_TRUE(Snapshot(processor) == before) << "null data or a negative size";
}

TEST(ProcessorState, theLengthFieldLimitsTheTextAndTheBlockLimitsTheLengthField)
{
    TondoAudioProcessor source;
    source.setCurrentProgram(3);
    const auto good = saveState(source);

    juce::MemoryBlock hugeLength(good);
    // The length field claims far more bytes than the block holds. The block's size must cap it,
    // so the saved text still restores.
    static_cast<unsigned int*>(hugeLength.getData())[1] = 0x7fffffffu;

    juce::MemoryBlock trailingBytes(good);
    // The appended bytes come after the terminator and past the text the length field covers, so
    // they must be ignored.
    trailingBytes.append("<garbage>\xff\xfe", 11);

    for (const auto* block : {&hugeLength, &trailingBytes})
    {
        TondoAudioProcessor processor;
        restoreState(processor, *block);
        EXPECT_EQ(processor.getCurrentProgram(), 3);
        // bloomBand(3, 0), from the support helpers, shows the bloom was restored along with the
        // program.
        EXPECT_EQ(TondoAudioProcessorProbe::activeProfile(processor)[0], bloomBand(3, 0));
    }
}

TEST(ProcessorState, bloomTokensReplaceTheLowestBandsWithClampedNumbers)
{
    struct Row
    {
        const char* name;
        std::optional<juce::String> bloom; // nullopt: no "bloom" attribute at all
        std::vector<float> lowBands;       // the bands that change; the rest keep the ramp
    };
    // Tokens fill bands from 0 upward, and each is clamped to [0, 1]. Empty, unparsable and nan
    // tokens give 0, and tokens past the sixteenth are dropped. For "0.5,x,2", band 0 is 0.5, band
    // 1 is 0, and band 2 is 2 clamped to 1.
    const Row rows[] = {
        {"three tokens, one not a number", juce::String("0.5,x,2"), {0.5f, 0.0f, 1.0f}},
        {"missing", std::nullopt, {}},
        {"empty", juce::String(), {}},
        {"empty tokens", juce::String(",,0.25"), {0.0f, 0.0f, 0.25f}},
        {"negative and exponent", juce::String("-0.5,5e-1,1e9"), {0.0f, 0.5f, 1.0f}},
        {"leading numbers", juce::String("0.3abc, 0.4"), {0.3f, 0.4f}},
        {"not a number and infinities", juce::String("nan,inf,-inf"), {0.0f, 1.0f, 0.0f}},
        {"twenty tokens",
         juce::String("0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.1,0.9,0.9,0.9,0.9"),
         std::vector<float>(16, 0.1f)},
    };

    TondoAudioProcessor source;
    for (const auto& row : rows)
    {
        // Starts from a real saved state and edits only the bloom attribute.
        const auto block = stateWith(source,
                                     [&](juce::XmlElement& root)
                                     {
                                         if (row.bloom.has_value())
                                             root.setAttribute("bloom", *row.bloom);
                                         else
                                             root.removeAttribute("bloom");
                                     });

        TondoAudioProcessor processor;
        // The ramp marks which bands a restore left alone.
        TondoAudioProcessorProbe::publishBloomProfile(processor, rampProfile());
        const int rowBefore = TondoAudioProcessorProbe::activeBloom(processor);
        restoreState(processor, block);

        BloomProfile expected = rampProfile();
        for (size_t band = 0; band < row.lowBands.size(); ++band)
            expected[band] = row.lowBands[band];
        EXPECT_EQ(TondoAudioProcessorProbe::activeProfile(processor), expected) << row.name;
        // Even with no bloom or an empty one, a restore publishes into the other row.
        EXPECT_NE(TondoAudioProcessorProbe::activeBloom(processor), rowBefore) << row.name << " republishes";
    }
}

TEST(ProcessorState, theProgramIsRestoredAsStoredWithoutARangeCheck)
{
    struct Row
    {
        std::optional<juce::String> program;
        int expected;
    };
    // The program is read as an int with no range check. Leading spaces are skipped and reading
    // stops at the first non-digit, so "7abc" gives 7 and "2.9" gives 2. "2147483648" wraps to
    // INT_MIN, and a missing, empty or non-numeric value gives 0.
    const Row rows[] = {
        {juce::String("3"), 3},
        {std::nullopt, 0},
        {juce::String("99"), 99},
        {juce::String("-3"), -3},
        {juce::String("x"), 0},
        {juce::String("7abc"), 7},
        {juce::String(" 5"), 5},
        {juce::String(""), 0},
        {juce::String("2.9"), 2},
        {juce::String("-2147483648"), INT_MIN},
        {juce::String("2147483648"), INT_MIN},
        {juce::String("99999999999999999999"), 1661992959}, // wraps modulo 2^32, as juce::var does
    };

    TondoAudioProcessor source;
    for (const auto& row : rows)
    {
        const auto block = stateWith(source,
                                     [&](juce::XmlElement& root)
                                     {
                                         if (row.program.has_value())
                                             root.setAttribute("program", *row.program);
                                         else
                                             root.removeAttribute("program");
                                     });

        TondoAudioProcessor processor;
        // Program 6 is set first, so a missing or unparsable attribute visibly resets to 0 instead
        // of keeping the old program.
        processor.setCurrentProgram(6);
        restoreState(processor, block);

        const juce::String name = row.program.value_or("(missing)");
        EXPECT_EQ(processor.getCurrentProgram(), row.expected) << name;
        // Whatever was restored is written back unchanged on the next save.
        EXPECT_EQ(savedXml(processor)->getIntAttribute("program"), row.expected) << name << " is saved again";
    }

    TondoAudioProcessor processor;
    restoreState(processor,
                 stateWith(source, [](juce::XmlElement& root) { root.setAttribute("program", 12); }));
    // The out-of-table program 12 is kept, and its name is empty.
    EXPECT_EQ(processor.getProgramName(processor.getCurrentProgram()), "");
}

TEST(ProcessorState, parametersMissingFromTheStateTakeTheirDefaultsAndValuesAreLimitedToTheirRange)
{
    TondoAudioProcessor source;
    const auto block = stateWith(source,
                                 [](juce::XmlElement& root)
                                 {
                                     // mix is set above its 0..1 range and damp gets a non-number,
                                     // and then decay's child is removed.
                                     for (auto* child : root.getChildIterator())
                                     {
                                         const auto id = child->getStringAttribute("id");
                                         if (id == "mix")
                                             child->setAttribute("value", 5.0);
                                         if (id == "damp")
                                             child->setAttribute("value", "loud");
                                     }
                                     root.removeChildElement(root.getChildByAttribute("id", "decay"), true);
                                 });

    TondoAudioProcessor processor;
    // decay is set to 12 before the restore, so the check shows a missing parameter takes its
    // default of 3.0 instead of keeping its value.
    setPlainValue(processor, "decay", 12.0f);
    restoreState(processor, block);

    // 5.0 is clamped to mix's range end of 1.0.
    EXPECT_EQ(plainValue(processor, "mix"), 1.0f);
    // "loud" reads as 0 and is raised to damp's range start of 1000.
    EXPECT_EQ(plainValue(processor, "damp"), 1000.0f);
    EXPECT_NEAR(plainValue(processor, "decay"), 3.0f, 1e-4f);
}

TEST(ProcessorState, anotherRootTagUnknownContentAndAttributeOrderSurviveARoundTrip)
{
    // The root has a tag other than tondo, its attributes come in the order program, extra, bloom,
    // and it has an unknown NOTE child.
    const juce::String text = "<other program=\"1\" extra=\"kept\" bloom=\"0.5\">"
                              "<PARAM id=\"mix\" value=\"0.6\"/><NOTE text=\"hello\"/></other>";
    TondoAudioProcessor processor;
    restoreState(processor, blockAround(text));

    EXPECT_NEAR(plainValue(processor, "mix"), 0.6f, 1e-6f);
    EXPECT_EQ(processor.getCurrentProgram(), 1);
    // bloom="0.5" sets band 0 only.
    EXPECT_EQ(TondoAudioProcessorProbe::activeProfile(processor)[0], 0.5f);

    const auto xml = savedXml(processor);
    EXPECT_EQ(xml->getTagName(), "other");
    // The next save keeps the root tag, the restored attribute order, the unknown attribute and
    // the NOTE child.
    ASSERT_GE(xml->getNumAttributes(), 3);
    EXPECT_EQ(xml->getAttributeName(0), "program");
    EXPECT_EQ(xml->getAttributeName(1), "extra");
    EXPECT_EQ(xml->getAttributeName(2), "bloom");
    EXPECT_EQ(xml->getStringAttribute("extra"), "kept");
    EXPECT_NE(xml->getChildByName("NOTE"), nullptr);
}

TEST(ProcessorState, randomAndMutatedBlocksNeverLeaveTheBloomOutsideZeroToOne)
{
    TondoAudioProcessor source;
    source.setCurrentProgram(1);
    const auto good = saveState(source);

    // The fixed seed means every run tries the same 1500 mutations.
    std::mt19937 random(1234u);
    // One processor serves every round, so each restore starts from whatever the previous one
    // left.
    TondoAudioProcessor processor;
    for (int round = 0; round < 1500; ++round)
    {
        juce::MemoryBlock block(good);
        auto* bytes = static_cast<unsigned char*>(block.getData());
        // Between 1 and 8 bytes are overwritten with random values at random offsets.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f)
            bytes[random() % block.getSize()] = static_cast<unsigned char>(random());
        // Every third round also cuts the block to a random shorter length, which may be zero.
        if (round % 3 == 0)
            block.setSize(random() % block.getSize());

        restoreState(processor, block);

        for (const float gain : TondoAudioProcessorProbe::activeProfile(processor))
            ASSERT_TRUE(gain >= 0.0f && gain <= 1.0f) << "round " << round;
        for (auto* parameter : processor.getParameters())
            ASSERT_TRUE(parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << "round " << round;
    }
}

namespace
{
// Everything a restore sets, as the host and the audio thread see it.
struct Settings
{
    // Normalised values as the host reads them.
    std::vector<float> hostValues;
    // Plain values as the audio thread reads them, through the raw atomic for each parameter id.
    std::vector<float> plainValues;
    int program;
    BloomProfile bloom;

    explicit Settings(TondoAudioProcessor& processor)
        : program(processor.getCurrentProgram()), bloom(TondoAudioProcessorProbe::activeProfile(processor))
    {
        for (auto* parameter : processor.getParameters())
        {
            hostValues.push_back(parameter->getValue());
            const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->paramID;
            plainValues.push_back(processor.apvts.getRawParameterValue(id)->load());
        }
    }

    bool operator==(const Settings& other) const
    {
        // The bloom is saved with four decimals: equal to within that.
        bool sameBloom = true;
        for (size_t band = 0; band < bloom.size(); ++band)
            sameBloom = sameBloom && std::abs(bloom[band] - other.bloom[band]) <= 0.5e-4f;
        return hostValues == other.hostValues && plainValues == other.plainValues &&
               program == other.program && sameBloom;
    }
};

void expectEverySettingFiniteAndInRange(TondoAudioProcessor& processor, const juce::String& name)
{
    // Every normalised value must be finite and in [0, 1], and every band gain in [0, 1].
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        EXPECT_TRUE(std::isfinite(value) && value >= 0.0f && value <= 1.0f)
            << name << ": " << parameter->getName(20) << " reads " << value;
    }
    for (const float gain : TondoAudioProcessorProbe::activeProfile(processor))
        EXPECT_TRUE(gain >= 0.0f && gain <= 1.0f) << name;
}

// After any restore, saving and restoring into a fresh processor gives the same settings.
void expectSaveAndRestoreKeepsTheSettings(TondoAudioProcessor& processor, const juce::String& name)
{
    // The settings read after one restore must survive a further save and a restore into a fresh
    // processor.
    const Settings restored(processor);
    TondoAudioProcessor again;
    restoreState(again, saveState(processor));
    EXPECT_TRUE(Settings(again) == restored) << name << " drifts across a save and a restore";
}

juce::String stateText(const juce::String& paramsAndExtras, const juce::String& rootAttributes = {})
{
    // Wraps the given children, and optional root attributes, in a tondo root after an XML
    // declaration, on one line as the processor saves.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <tondo " + rootAttributes + ">" + paramsAndExtras +
           "</tondo>";
}
} // namespace

TEST(ProcessorState, valuesThatAreNotFiniteTakeTheDefaultAndTheNextSaveWritesItBack)
{
    // 1e39 exceeds the largest float, about 3.4e38, so it becomes infinite once read as a float.
    const char* texts[] = {"nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e999", "-1e999", "1e39"};
    const char* ids[] = {"mix", "decay", "lush", "width", "damp", "sendhp", "bassdecay",
                         "duck", "air", "sweep", "sweeprate", "freeze", "decayDiv"};

    for (const char* text : texts)
    {
        // The parameter state takes a child with a parameter's id whatever its tag.
        juce::String params;
        for (const char* id : ids)
            params << (id[0] == 'd' ? "<OTHER" : "<PARAM") << " id=\"" << id << "\" value=\"" << text << "\"/>";

        TondoAudioProcessor processor;
        moveAwayFromDefaults(processor);
        restoreState(processor, blockAround(stateText(params)));

        expectEverySettingFiniteAndInRange(processor, text);
        for (const char* id : ids)
        {
            auto* parameter = processor.apvts.getParameter(id);
            // Each value must equal the default's normalised value exactly, not a clamp of the
            // non-finite value.
            EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << text << " in " << id;
        }

        const auto saved = xmlText(saveState(processor)).toLowerCase();
        // The lower-cased text is searched, so no spelling of nan or inf may reach the next save.
        EXPECT_FALSE(saved.contains("nan") || saved.contains("inf")) << saved;
        expectSaveAndRestoreKeepsTheSettings(processor, text);
    }
}

TEST(ProcessorState, duplicateAttributesRestoreTheFirstAndDoNotDriftAcrossASave)
{
    struct Row
    {
        const char* name;
        juce::String text;
        std::function<void(TondoAudioProcessor&)> check;
    };
    // In every row the first of two same-named attributes wins, for values, ids, the program and
    // the bloom alike. Each row carries its own check.
    const Row rows[] = {
        {"a parameter's value", stateText("<PARAM id=\"mix\" value=\"0.25\" value=\"nan\"/>"),
         [](TondoAudioProcessor& p) { EXPECT_NEAR(plainValue(p, "mix"), 0.25f, 1e-6f); }},
        {"a toggle's value", stateText("<PARAM id=\"freeze\" value=\"1\" value=\"0\"/>"),
         [](TondoAudioProcessor& p) { EXPECT_EQ(plainValue(p, "freeze"), 1.0f); }},
        {"a parameter's id", stateText("<PARAM id=\"duck\" id=\"mix\" value=\"0.7\"/>"),
         [](TondoAudioProcessor& p)
         {
             EXPECT_NEAR(plainValue(p, "duck"), 0.7f, 1e-6f);
             // The second id, mix, is ignored, so mix keeps its default of 0.3.
             EXPECT_NEAR(plainValue(p, "mix"), 0.3f, 1e-6f);
         }},
        {"the program", stateText("", "program=\"3\" program=\"99\""),
         [](TondoAudioProcessor& p) { EXPECT_EQ(p.getCurrentProgram(), 3); }},
        {"the bloom", stateText("", "bloom=\"0.5,0.5\" bloom=\"x\""),
         [](TondoAudioProcessor& p) { EXPECT_EQ(TondoAudioProcessorProbe::activeProfile(p)[1], 0.5f); }},
        {"an unknown attribute and a nested element's",
         stateText("<NOTE a=\"1\" a=\"2\"><X b=\"1\" b=\"2\"/></NOTE>", "extra=\"1\" extra=\"2\""),
         [](TondoAudioProcessor& p)
         {
             const auto saved = xmlText(saveState(p));
             // Unknown attributes also keep their first value on the next save, both on the root
             // and at each nested depth.
             EXPECT_TRUE(saved.contains("extra=\"1\"") && saved.contains("a=\"1\"") && saved.contains("b=\"1\""))
                 << saved;
         }},
    };

    for (const auto& row : rows)
    {
        TondoAudioProcessor processor;
        restoreState(processor, blockAround(row.text));
        row.check(processor);
        expectEverySettingFiniteAndInRange(processor, row.name);
        expectSaveAndRestoreKeepsTheSettings(processor, row.name);
    }
}

TEST(ProcessorState, binaryAttributesAndStatesFarLargerThanOursAreRefusedWhole)
{
    // 100000 empty attributes on the root make a state far larger in bytes than any the processor
    // writes.
    std::string manyAttributes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <tondo program=\"2\"";
    for (int i = 0; i < 100000; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"\"";
    manyAttributes += "/>";

    // Small enough in bytes, but far more attributes on one element than any state of ours.
    std::string crowdedParam = "<?xml version=\"1.0\"?> <tondo><PARAM id=\"mix\" value=\"0.9\"";
    for (int i = 0; i < 1000; ++i)
        crowdedParam += " a" + std::to_string(i) + "=\"\"";
    crowdedParam += "/></tondo>";

    TondoAudioProcessor source;
    // 1 << 20 gives 1048576 characters, about 1 MB of text.
    const juce::String junk = juce::String::repeatedString("x", 1 << 20);

    struct Row
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Row rows[] = {
        // JUCE reads "base64:" attributes as binary with a length prefix: -1 asks for 2^64 bytes.
        {"a binary attribute of negative length", blockAround("<t base64:x=\"-1.A\"/>")},
        {"a binary attribute of 2 GB", blockAround("<t base64:x=\"2147483647.A\"/>")},
        {"a binary attribute among our own",
         stateWith(source, [](juce::XmlElement& root) { root.setAttribute("base64:b", "4.AAAA"); })},
        {"100000 root attributes", blockAround(juce::String(manyAttributes))},
        {"1000 attributes on one parameter", blockAround(juce::String(crowdedParam))},
        {"a saved state with a 1 MB attribute",
         stateWith(source, [&](juce::XmlElement& root) { root.setAttribute("junk", junk); })},
        {"a bloom of 1 MB",
         stateWith(source, [&](juce::XmlElement& root) { root.setAttribute("bloom", "0.5," + junk); })},
    };

    for (const auto& row : rows)
    {
        TondoAudioProcessor processor;
        moveAwayFromDefaults(processor);
        const Snapshot before(processor);

        // Each block must be refused whole, leaving the snapshot unchanged.
        restoreState(processor, row.block);

        EXPECT_TRUE(Snapshot(processor) == before) << row.name;
        // A save afterwards stays under 4096 bytes, so nothing from the refused block was kept.
        EXPECT_LT(saveState(processor).getSize(), 4096u) << row.name;
    }
}

TEST(ProcessorState, aRestoredToggleReadsBackSnappedWhateverTheHostWroteBefore)
{
    for (const char* id : {"freeze", "syncDecay"})
    {
        for (const float saved : {0.0f, 1.0f})
        {
            TondoAudioProcessor processor;
            auto* toggle = processor.apvts.getParameter(id);
            // A host writes an unsnapped value meaning the same as the saved one, then restores.
            toggle->setValueNotifyingHost(saved);
            const auto block = saveState(processor);
            // 0.73 and 0.27 lie on the same side of 0.5 as the saved 1 and 0, so each means the
            // same setting.
            toggle->setValueNotifyingHost(saved > 0.5f ? 0.73f : 0.27f);

            restoreState(processor, block);

            // After the restore the toggle reads exactly 0 or 1, both to the host and as a plain
            // value, not the unsnapped value written before.
            EXPECT_EQ(toggle->getValue(), saved) << id;
            EXPECT_EQ(plainValue(processor, id), saved) << id;
        }
    }
}
