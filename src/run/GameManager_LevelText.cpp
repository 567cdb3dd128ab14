// Picks the current level's course out of the level text and cuts it into segments.
#include "run/GameManager.h"
#include "run/CourseText.h"

#include "engine/log/log.h"

#include <algorithm>
#include <climits>

using namespace engine;

namespace {

void RemoveAll(std::string& s, char c) { std::erase(s, c); }
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

void GameManager::FormationSpawn() {
  if (!SpawnTxt) {
    SetEnabled(false);
    // Never build from the previous level's segments.
    strPub3_Level.clear();
    return;
  }
  // 64-bit arithmetic: any stored level, however large or negative, selects without overflow.
  const long long level = Level;
  const long long entry = 2 * level - 1;
  levelEntryId = static_cast<int>(std::clamp<long long>(entry, INT_MIN, INT_MAX));
  strPub1_AllLevels = course::Split(SpawnTxt->text, levelSep);
  const long long n = static_cast<long long>(strPub1_AllLevels.size());
  std::string body = strPub1_AllLevels[static_cast<size_t>(std::clamp<long long>(entry, 0, n - 1))];

  if (entry >= n - 1 && AfterSequenceTxt) {
    std::vector<std::string> seq = course::Split(AfterSequenceTxt->text, listSep);
    const long long m = static_cast<long long>(seq.size());
    const long long h = n / 2;
    const long long p = level - h - 1;
    // Rounded down exactly, so k is always an index of the sequence (a float quotient loses
    // that for levels in the millions).
    const long long c = FloorDiv(p, m);
    const long long k = level - c * m - 1 - h;
    long long v = 0;  // wide, so that no number in the text overflows it
    if (k >= 0 && k < m) {
      if (auto lv = ParseInt(seq[static_cast<size_t>(k)])) {
        v = 2LL * *lv - 1;
        if (v >= 0 && v <= n - 1) body = strPub1_AllLevels[static_cast<size_t>(v)];
      }
    }
    LogInfo("AfterSeq: Lvl: " + std::to_string(level) + " ,c_Lvl: " + std::to_string(entry) +
            " - [lvl]: " + std::to_string(v / 2 + 1) + " ,varInt: " + std::to_string(v) +
            " ,arrId: " + std::to_string(level - h) + " ,arrLenght: " + std::to_string(n) +
            " -- Level Str:" + body);
  }

  levelText = body;
  RemoveAll(levelText, ' ');
  RemoveAll(levelText, '\r');
  RemoveAll(levelText, '\n');
  RemoveAll(levelText, 'x');
  strPub3_Level = course::Split(levelText, segmentSep);
  PanelCount = static_cast<int>(strPub3_Level.size());
}
