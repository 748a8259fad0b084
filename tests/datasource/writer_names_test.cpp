// The names a writer generates: segment names of very long strings whose
// bases collide with each other and with names already taken, and numbered
// short names past a million variables, where stems share their prefixes.
#include <gtest/gtest.h>

#include <string>

#include "HeaderSettings.h"
#include "SFExtensionExtNames.h"
#include "SystemFileExtensionRecord.h"
#include "dictionary_source.h"

namespace {

TEST(WriterNames, SegmentNamesSkipTakenNamesAcrossStrings) {
    DictionaryOnly dict;
    dict.Add(1000, "Remarks");
    dict.Add(0, "REMAR1");
    dict.Add(600, "Remarkable");
    dict.Add(0, "remar3");
    dict.Add(2000, "remarks_2");
    dict.Add(300, "Rem");
    dict.Add(0, "REM1");
    HeaderSettings settings;
    SystemFileExtensionRecord strings, names;
    FindExtensionHandler(kVeryLongStringsExtension)->Export(dict, settings, strings);
    FindExtensionHandler(kLongNamesExtension)->Export(dict, settings, names);
    std::string all;
    for (int i = 0; i < dict.ColumnCount(); ++i) all += dict.GetVariable(i).GetName() + " ";
    // Segment names come from the last string to the first; remarks_2 cuts
    // to the short name of Remarks and takes a numbered one.
    EXPECT_EQ(all,
              "REMARKS REMARB REMARC REMARD REMAR1 REMARKAB REMAR9 REMARA REMAR3 V5_A REMAR0 "
              "REMAR2 REMAR4 REMAR5 REMAR6 REMAR7 REMAR8 REM REM0 REM1 ");
}

TEST(WriterNames, NumberedShortNamesPastAMillionVariables) {
    DictionaryOnly dict;
    QORA_Variable x(0);
    x.SetName("X");
    for (int i = 1; i < 999999; ++i) dict.AppendVariable(x);
    dict.Add(0, "V1000_AB");
    for (int i = 0; i < 40; ++i) dict.Add(0, "LongName" + std::to_string(i));
    HeaderSettings settings;
    GenerateShortNames(dict, settings);
    std::string all;
    for (size_t i = 999999; i < settings.fNameList.size(); ++i)
        all += settings.fNameList[i].second + " ";
    // Positions 1000000 to 1000099 share V10000_ for one letter, and 1000000
    // to 1000999 share V1000_ for two.
    std::string expected = "LONGNAME ";
    for (char c = 'A'; c <= 'Z'; ++c) expected += std::string("V10000_") + c + " ";
    for (char c = 'A'; c <= 'N'; ++c)
        if (c != 'B') expected += std::string("V1000_A") + c + " ";
    EXPECT_EQ(all, expected);
}

}  // namespace
