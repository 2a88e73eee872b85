// The costs of the JSON document's member operations as objects grow: each
// operation at n, 2n and 4n members (n = 25,000; 2,500 with --quick or a
// Google Benchmark minimum time under 0.1 s, as bench/run.sh --quick gives),
// with the ratio per doubling, which stays near 2 when the cost is linear:
//
//   merge     MergeText of n/2 members into an object that has them all (each replaced)
//   remove    RemoveMember of the last n/4 members, last first
//   remove*   RemoveMember of every fourth member, last first: members
//             spread through the object (holes in the order, compacted
//             once they pass a share of it)
//   parse / copy / merge into {}, of names that the published hash
//             (HashName) cannot tell apart, and of ordinary names of the same
//             length, with their ratio
//   sort      SortMembers of members in an order made against the sort
//
// Each figure is the median of three runs (one with --quick), in milliseconds.
// Built natively and as a Windows program (the sort then compares as the
// shipped build does); it needs no corpus.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_document.h"
#include "json/sort.h"
#include "platform/clock.h"

namespace {

using tovrel::JsonDocument;

int g_runs = 3;

// The median time of op over the runs; prepare runs before each, untimed.
double Millis(const std::function<void()>& prepare, const std::function<void()>& op) {
  std::vector<double> times;
  for (int r = 0; r < g_runs; ++r) {
    prepare();
    const std::int64_t start = tovrel::MonotonicMicroseconds();
    op();
    times.push_back(static_cast<double>(tovrel::MonotonicMicroseconds() - start) / 1000.0);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string Number(int i, int width) {
  std::string s = std::to_string(i);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// An object text of these names, each holding its index.
std::u16string ObjectText(const std::vector<std::u16string>& names) {
  std::u16string text = u"{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += i ? u",\"" : u"\"";
    text += names[i];
    text += u"\":";
    text += Wide(std::to_string(i));
  }
  return text + u"}";
}

std::vector<std::u16string> Ordinary(int n, int width) {
  std::vector<std::u16string> names;
  for (int i = 0; i < n; ++i) names.push_back(Wide("k" + Number(i, width - 1)));
  return names;
}

// n names of blocks "AA" and "℃@", which HashName maps to one value, and the
// length they have.
std::vector<std::u16string> Colliding(int n, int& length) {
  int k = 0;
  while ((1 << k) < n) ++k;
  length = 2 * k;
  std::vector<std::u16string> names;
  for (int bits = 0; bits < n; ++bits) {
    std::u16string name;
    for (int b = 0; b < k; ++b) name += (bits >> b & 1) ? u"\u2103@" : u"AA";
    names.push_back(name);
  }
  return names;
}

// The names' ranks in an order made against the sort: an adversary fixes
// the items' values only as the comparisons demand, always so that the
// pivot is the smallest left.
std::vector<int> AdversarialRanks(int n) {
  std::vector<int> value(static_cast<std::size_t>(n), n);
  int fixed = 0, candidate = -1;
  const auto compare = [&](int x, int y) {
    if (value[x] == n && value[y] == n) value[x == candidate ? x : y] = fixed++;
    if (value[x] == n) {
      candidate = x;
    } else if (value[y] == n) {
      candidate = y;
    }
    return value[x] - value[y];
  };
  std::vector<int> items(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) items[i] = i;
  tovrel::detail::MemberSorter<int, decltype(compare)>(items, compare).Sort();
  return value;
}

struct Row {
  std::string name;
  std::vector<double> ms;
};

void Print(const Row& row) {
  std::printf("%-28s", row.name.c_str());
  for (double t : row.ms) std::printf(" %10.2f", t);
  for (std::size_t i = 1; i < row.ms.size(); ++i)
    std::printf(" %7.2fx", row.ms[i - 1] > 0 ? row.ms[i] / row.ms[i - 1] : 0);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0 && std::atof(argv[i] + 21) < 0.1) quick = true;
  }
  if (quick) g_runs = 1;
  const int base = quick ? 2500 : 25000;
  const std::vector<int> sizes = {base, 2 * base, 4 * base};
  std::printf("JSON member operations by object size, ms (median of %d); then the time per doubling\n", g_runs);
  std::printf("%-28s", "members");
  for (int n : sizes) std::printf(" %10d", n);
  std::printf(" %8s %8s\n", "2n/n", "4n/2n");

  Row merge{"merge (replacing)", {}}, removeLast{"remove (last quarter)", {}},
      removeSpread{"remove* (every fourth)", {}}, sort{"sort (adversarial order)", {}};
  Row parse[2] = {{"parse, colliding names", {}}, {"parse, ordinary names", {}}};
  Row copy[2] = {{"copy, colliding names", {}}, {"copy, ordinary names", {}}};
  Row mergeNew[2] = {{"merge into {}, colliding", {}}, {"merge into {}, ordinary", {}}};
  for (const int n : sizes) {
    JsonDocument doc;
    {
      const auto names = Ordinary(n / 2, 8);
      const std::u16string text = ObjectText(names);
      merge.ms.push_back(Millis([&] { doc.ParseWide(text); }, [&] { doc.MergeTextWide(u"", text); }));
    }
    {
      const auto names = Ordinary(n, 8);
      const std::u16string text = ObjectText(names);
      removeLast.ms.push_back(Millis([&] { doc.ParseWide(text); },
                                     [&] {
                                       for (int i = n - 1; i >= n - n / 4; --i) doc.RemoveMemberWide(u"", names[i]);
                                     }));
      removeSpread.ms.push_back(Millis([&] { doc.ParseWide(text); },
                                       [&] {
                                         for (int i = (n - 1) / 4 * 4; i >= 0; i -= 4)
                                           doc.RemoveMemberWide(u"", names[i]);
                                       }));
    }
    {
      int length = 0;
      const auto colliding = Colliding(n, length);
      const auto ordinary = Ordinary(n, length);
      for (int kind = 0; kind < 2; ++kind) {
        const std::u16string text = ObjectText(kind == 0 ? colliding : ordinary);
        parse[kind].ms.push_back(Millis([] {}, [&] { doc.ParseWide(text); }));
        doc.ParseWide(text);
        JsonDocument copied;
        copy[kind].ms.push_back(Millis([&] { copied = JsonDocument(); }, [&] { copied = doc.Copy(""); }));
        JsonDocument target;
        mergeNew[kind].ms.push_back(
            Millis([&] { target.ParseWide(u"{}"); }, [&] { target.MergeTextWide(u"", text, false, true); }));
      }
    }
    {
      const std::vector<int> ranks = AdversarialRanks(n);
      std::vector<std::u16string> names;
      for (int i = 0; i < n; ++i) names.push_back(Wide("k" + Number(ranks[i], 7)));
      const std::u16string text = ObjectText(names);
      sort.ms.push_back(Millis([&] { doc.ParseWide(text); }, [&] { doc.SortMembersWide(u""); }));
    }
  }
  for (const Row* row : {&merge, &removeLast, &removeSpread, &parse[0], &parse[1], &copy[0], &copy[1], &mergeNew[0],
                         &mergeNew[1], &sort}) {
    Print(*row);
  }
  std::printf("\ncolliding names over ordinary ones of the same length, per size:\n");
  for (const Row* pair : {parse, copy, mergeNew}) {
    std::printf("%-28s", pair[0].name.substr(0, pair[0].name.find(',')).c_str());
    for (std::size_t i = 0; i < sizes.size(); ++i) std::printf(" %9.2fx", pair[0].ms[i] / pair[1].ms[i]);
    std::printf("\n");
  }
  return 0;
}
