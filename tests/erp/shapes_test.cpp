/*
 * Tests the shared builders that write SQL Server text, with bracketed names, with(nolock),
 * isnull, getdate and top. FilterClause collects optional conditions in call order: it trims each
 * value, drops blank ones whole and doubles quotes, and the statement builders place its text
 * after their where line. Row limits, header, select, item and mark statements, per-table
 * preparation and retirement blocks, and column expressions are each pinned as exact CRLF text.
 */
#include <gtest/gtest.h>

#include "erp/Shapes.h"

namespace tavelo::erp {
namespace {

const std::string nl = "\r\n";

// A blank value drops the prefix too. Quotes are doubled and wildcards are kept, and a backslash
// stays single, unlike the MariaDB statements tested for Nfky.
TEST(FilterClause, ValueForms) {
  struct Case {
    const char* label;
    std::string value;
    std::string exact;  // after " and a.[x]="
    std::string like;   // after " and a.[y] like "
  };
  const Case cases[] = {
      {"empty", "", "", ""},
      {"blanks only", "   \t ", "", ""},
      {"trimmed", "  abc  ", " and a.[x]='abc'", " and a.[y] like '%abc%'"},
      {"quote doubled", "O'Neil", " and a.[x]='O''Neil'", " and a.[y] like '%O''Neil%'"},
      {"wildcards kept", "a%b_c", " and a.[x]='a%b_c'", " and a.[y] like '%a%b_c%'"},
      {"statement-like text stays one literal", "x'; drop table t --", " and a.[x]='x''; drop table t --'",
       " and a.[y] like '%x''; drop table t --%'"},
      {"backslash unchanged on SQL Server", "a\\", " and a.[x]='a\\'", " and a.[y] like '%a\\%'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FilterClause exact;
    exact.Exact(" and a.[x]=", c.value);
    EXPECT_EQ(exact.Text(), c.exact);
    FilterClause like;
    like.Like(" and a.[y] like ", c.value);
    EXPECT_EQ(like.Text(), c.like);
  }
}

// Each prefix gets the same pattern, and LikeAny closes the group with a parenthesis; a blank
// value adds neither the group nor the parenthesis.
TEST(FilterClause, NameGroupGivesEachColumnItsOwnPattern) {
  FilterClause f;
  f.LikeAny({" and (a.[wareName] like ", "      or a.[waresimname] like "}, " 阿莫 ");
  EXPECT_EQ(f.Text(), " and (a.[wareName] like '%阿莫%'      or a.[waresimname] like '%阿莫%')");

  FilterClause three;
  three.LikeAny({" and (a.[Name] like ", "      or a.[pinyin] like ", "      or a.[alias] like "}, "a'b");
  EXPECT_EQ(three.Text(),
            " and (a.[Name] like '%a''b%'      or a.[pinyin] like '%a''b%'      or a.[alias] like '%a''b%')");

  FilterClause blank;
  blank.LikeAny({" and (a.[Name] like ", "      or a.[pinyin] like "}, "  ");
  EXPECT_EQ(blank.Text(), "");
}

// The empty Like adds nothing, so the two exact clauses sit next to each other in call order.
TEST(FilterClause, FieldsAppendInCallOrder) {
  FilterClause f;
  f.Exact(" and a.[wareid]=", "001");
  f.Like(" and a.[producer] like ", "");
  f.Exact(" and b.[allowFlag] = ", "1");
  EXPECT_EQ(f.Text(), " and a.[wareid]='001' and b.[allowFlag] = '1'");
}

// Only a positive count gives a top clause; zero and negative counts mean no limit.
TEST(Shapes, RowLimit) {
  struct Case {
    int top;
    std::string expected;
  };
  for (const Case& c : {Case{0, ""}, Case{-1, ""}, Case{-300, ""}, Case{1, " top 1 "}, Case{300, " top 300 "}}) {
    SCOPED_TRACE(c.top);
    EXPECT_EQ(RowLimit(c.top), c.expected);
  }
}

// The top clause goes right after select, which leaves two blanks; a zero or negative limit leaves
// it out.
TEST(Shapes, HeaderWithAndWithoutLimit) {
  const std::vector<Column> cols = {{"0", "stockInId"}, {"a.[no]", "sourceOrderCode"}};
  const std::string tail = "0 as stockInId, a.[no] as sourceOrderCode" + nl + " from [t] a with(nolock)" + nl +
                           " where isnull(a.[taveloFlag],0)=0" + nl + " order by a.[no]" + nl;
  EXPECT_EQ(HeaderSql(0, cols, {"[t] a with(nolock)"}, "isnull(a.[taveloFlag],0)=0", "order by a.[no]"),
            " select " + tail);
  EXPECT_EQ(HeaderSql(-2, cols, {"[t] a with(nolock)"}, "isnull(a.[taveloFlag],0)=0", "order by a.[no]"),
            " select " + tail);
  EXPECT_EQ(HeaderSql(300, cols, {"[t] a with(nolock)"}, "isnull(a.[taveloFlag],0)=0", "order by a.[no]"),
            " select  top 300 " + tail);
}

// Each from line ends with CRLF. The filter text is appended to the where line, and an empty group
// by writes no line at all.
TEST(Shapes, SelectWithAndWithoutGroupBy) {
  FilterClause none;
  EXPECT_EQ(SelectSql({{"a.x", "medicineCode"}}, {"from [t] a", "inner join u b on b.k=a.k"}, "where 1=1 ", none,
                      "", "order by a.x "),
            "SELECT a.x as medicineCode" + nl + "from [t] a" + nl + "inner join u b on b.k=a.k" + nl + "where 1=1 " +
                nl + "order by a.x " + nl);
  FilterClause f;
  f.Exact(" and a.x=", "1");
  EXPECT_EQ(SelectSql({{"a.x", "c"}, {"sum(a.q)", "q"}}, {"from [t] a"}, "where 1=1 ", f, "group by a.x ",
                      "order by a.x "),
            "SELECT a.x as c, sum(a.q) as q" + nl + "from [t] a" + nl + "where 1=1  and a.x='1'" + nl +
                "group by a.x " + nl + "order by a.x " + nl);
}

TEST(Shapes, ItemAndMarkKeepAQuotedKeyOneLiteral) {
  // The key is quoted between keyTest and tail, so A'1; -- stays one literal.
  const std::string items = ItemSql({{"b.n", "itemNo"}}, {"[l] b with(nolock)"}, " where b.[no] = '", "A'1; --",
                                    "' and c.allowFlag=1 ", " order by b.n ");
  EXPECT_EQ(items, " select b.n as itemNo" + nl + " from [l] b with(nolock)" + nl +
                       " where b.[no] = 'A''1; --' and c.allowFlag=1 " + nl + " order by b.n " + nl);

  // MarkSql brackets the table, quotes the flag and stamps getdate, and only rows with no mark yet
  // are updated.
  EXPECT_EQ(MarkSql("m", "1", "   and no = '", "A'1"),
            std::string(" update [m] set [taveloFlag]='") + "1" +
                "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + "   and no = '" + "A''1" + "' " + nl);
  // The flag is a value like any other.
  EXPECT_EQ(MarkSql("m", "1'--", "   and no = '", "K"),
            std::string(" update [m] set [taveloFlag]='") + "1''--" +
                "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " + "   and no = '" + "K" + "' " + nl);
  // Keys are not trimmed.
  EXPECT_EQ(MarkSql("m", "-1", " and no = '", " K "),
            " update [m] set [taveloFlag]='-1', [taveloTime]=getdate() where isnull([taveloFlag],0)=0  and no = ' K ' " +
                nl);
}

// For each table that exists, the block adds whichever of the two mark columns is missing, so
// running it again changes nothing.
std::string PrepareBlock(const std::string& t) {
  return "if (exists(select 1 from sysObjects where name = '" + t + "' and xtype='U'))" + nl + "begin" + nl +
         "if (not exists(select 1 from sysColumns where id = Object_id('" + t + "') and name = 'taveloFlag'))" + nl +
         "begin" + nl + "alter table [" + t + "] add [taveloFlag] [int] NULL" + nl + "end;" + nl +
         "if (not exists(select 1 from sysColumns where id = Object_id('" + t + "') and name = 'taveloTime'))" + nl +
         "begin" + nl + "alter table [" + t + "] add [taveloTime] [datetime] NULL" + nl + "end;" + nl + "end;" + nl;
}

// Blocks follow the list order; an empty list gives empty text.
TEST(Shapes, PrepareBlocksPerTableInOrder) {
  EXPECT_EQ(PrepareBlocks({"u_accept_m"}), PrepareBlock("u_accept_m"));
  EXPECT_EQ(PrepareBlocks({"JH", "LS"}), PrepareBlock("JH") + PrepareBlock("LS"));
  EXPECT_EQ(PrepareBlocks({}), "");
}

TEST(Shapes, RetireBlocks) {
  // Retirement sets still-unset rows to -1 with the current time.
  const std::string upd = "update [u_accept_m] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0";
  const std::string date = "and convert(varchar(10), createTime, 120) < '2020-03-01' ";
  // There is one update per predicate inside the table's existence check. Each update is also
  // limited to rows before the start date, compared as yyyy-mm-dd text using style 120 cut to ten
  // characters.
  EXPECT_EQ(RetireBlocks({{"u_accept_m", {"billcode='ACC'", "billcode='REJ'"}, "createTime"}}, "2020-03-01"),
            "if (exists(select 1 from sysObjects where name = 'u_accept_m' and xtype='U'))" + nl + "begin" + nl + upd +
                " and billcode='ACC' " + date + nl + upd + " and billcode='REJ' " + date + nl + "end;" + nl);
  // No predicate: the date condition alone; a date expression in place of a column.
  EXPECT_EQ(RetireBlocks({{"xsjie", {}, "isnull(xsrq, cast('1900-01-01' as datetime))"}}, "2020-03-01"),
            "if (exists(select 1 from sysObjects where name = 'xsjie' and xtype='U'))" + nl + "begin" + nl +
                "update [xsjie] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " +
                "and convert(varchar(10), isnull(xsrq, cast('1900-01-01' as datetime)), 120) < '2020-03-01' " + nl +
                "end;" + nl);
  // A start date is a value: a quote in it stays inside the literal.
  EXPECT_EQ(RetireBlocks({{"LS", {}, "RQ"}}, "2020'"),
            "if (exists(select 1 from sysObjects where name = 'LS' and xtype='U'))" + nl + "begin" + nl +
                "update [LS] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " +
                "and convert(varchar(10), RQ, 120) < '2020''' " + nl + "end;" + nl);
}

TEST(Shapes, ColumnExpressions) {
  // Style 120 cut to nineteen characters gives yyyy-mm-dd hh:mi:ss.
  EXPECT_EQ(DateText("a.[execdate]"), "convert(varchar(19), a.[execdate], 120)");
  EXPECT_EQ(OptionalDate("b.[makedate]"),
            "(case when b.[makedate] is null then '' else convert(varchar(19), b.[makedate], 120) end)");
  EXPECT_EQ(SexCode("b.[sex]"), "(case isnull(b.[sex], '') when '' then '' when '男' then 1 when '女' then 2 else 3 end)");
  // Custom male and female values are passed as SQL text, quotes included.
  EXPECT_EQ(SexCode("b.[sex]", "'0'", "'1'"),
            "(case isnull(b.[sex], '') when '' then '' when '0' then 1 when '1' then 2 else 3 end)");
  // Age is the DATEDIFF year count up to today, and empty when the birthday is null.
  EXPECT_EQ(AgeFrom("b.[birthday]"),
            "(case when b.[birthday] is null then '' else cast(DATEDIFF(yy, b.[birthday], getdate()) as varchar(30)) end)");
}

// The code is matched exactly after trimming, the name over both name columns and the manufacturer
// by part; all blank gives empty text.
TEST(Shapes, StockFilters) {
  EXPECT_EQ(StockFilters("", " ", "").Text(), "");
  EXPECT_EQ(StockFilters(" 01 ", "阿莫", "O'N").Text(),
            " and b.[medicineCode]='01' and (b.[medicineName] like '%阿莫%'      or b.[medicineCommonName] like "
            "'%阿莫%') and b.[manufacturer] like '%O''N%'");
}

}  // namespace
}  // namespace tavelo::erp
