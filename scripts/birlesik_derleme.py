#!/usr/bin/env python3
"""Groups the sources of each target into batches compiled as one translation unit each.

A batch pays once for the headers its files share and for the inline code they
instantiate alike (Qt's containers and strings, QCoro's frames). The batches are made per
folder, in the order the folder's list names its files (what stays alone in its folder
joins the other leftovers of its layer), and never put together two files that could see
each other's declarations differently than when each is compiled alone:

  - no two files of a batch declare the same name at namespace scope (a helper, constant,
    type or alias of an anonymous namespace, a static function, a function of a named
    namespace): the second would not compile, or, as an overload, could be chosen by the
    other file's calls;
  - no file uses a name that another file of the batch keeps to itself (anonymous
    namespace, static) or brings in with an alias or a using-declaration;
  - a file with a `using namespace` directive other than the harmless ones below comes
    last in its batch, and a batch holds one such file at most, so that the directive
    reaches no file after it;
  - a file whose own name a header of --basliklar declares where the file's code would
    find it (its namespace, or one its directives open) is compiled alone: a batch-mate
    that includes the header would make the name ambiguous;
  - so is a file that defines a macro, includes its own moc output, invokes a macro of its
    own at namespace scope (one that declares names we cannot see) or cannot be read as
    balanced braces, and every file of a batch that would hold only itself.

The batch files of a target are written to its output folder as `#include "<path below
its root>"` lines (the root is on the target's include path), so that their text is the
same in every clone and compiler caches relative to the source tree find them; a file is
rewritten only when its text changes, and the target's batch files that are no longer
made are removed. The CMake file written to --cmake sets, for each target T,
KAVILO_BIRLESIK_T_DOSYALARI (its batch files) and KAVILO_BIRLESIK_T_UYELERI (the sources
they hold). One run does every target, so each header and source is read once.

Usage: birlesik_derleme.py --girdi LIST --boyut N --cmake FILE [--basliklar DIR]...
       (LIST: one source per line, "<target>\t<root>\t<output folder>\t<folder>\t<path>",
       each target's in its list order)
"""

import argparse
import os
import pathlib
import re
import sys

# Directives every file may carry: they bring in only our own namespace, whose names no
# file-local helper may repeat anyway, and literal operators.
ZARARSIZ_YONERGELER = {
    "kavilo", "::kavilo", "kavilo::test", "Qt::StringLiterals", "Qt::Literals::StringLiterals",
    "Qt::Literals", "std::literals", "std::chrono_literals", "std::string_literals",
    "std::string_view_literals", "std::literals::chrono_literals",
}

# Macro invocations at namespace scope that declare nothing another file could see, or
# whose one declared name is their first argument (the logging categories).
BILINEN_MAKROLAR = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P", "TYPED_TEST_SUITE",
                    "INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TYPED_TEST_SUITE_P", "REGISTER_TYPED_TEST_SUITE_P",
                    "GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST", "Q_DECLARE_METATYPE",
                    "Q_DECLARE_TYPEINFO", "Q_DECLARE_OPERATORS_FOR_FLAGS"}
AD_VEREN_MAKROLAR = {"Q_LOGGING_CATEGORY", "Q_DECLARE_LOGGING_CATEGORY", "Q_GLOBAL_STATIC"}

ANAHTARLAR = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "char8_t", "char16_t",
    "char32_t", "class", "co_await", "co_return", "co_yield", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
    "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr", "operator", "private", "protected",
    "public", "register", "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
    "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "final", "override",
}

_SOZCUK = re.compile(r"[A-Za-z_]\w*$")
_BELIRTEC = re.compile(r"[A-Za-z_]\w*|::|\.\.\.|->|\d[\w.']*|\S")


class Okunamadi(Exception):
    pass


_ONEK = r"(?:u8|u|U|L)?"
_PARCA = re.compile(
    r"(?=[/\"'#\d \tuULR])"  # a quick refusal of the positions no alternative can start at
    r"(?:(?P<satir>//[^\n]*)"
    r"|(?P<blok>/\*.*?\*/)"
    r"|(?P<ham>" + _ONEK + r"R\"(?P<ayrac>[^()\\\s]{0,16})\((?:.|\n)*?\)(?P=ayrac)\")"
    r"|(?P<metin>" + _ONEK + r"\"(?:\\.|[^\"\\\n])*\")"
    r"|(?P<karakter>" + _ONEK + r"'(?:\\.|[^'\\\n])+')"
    r"|(?P<yonerge>^[ \t]*#(?:\\\n|[^\n])*)"
    r"|(?P<sayi>(?<![\w'])\d[\w'.]*)"
    r"|(?P<tirnak>[\"']))",
    re.S | re.M)


def _parca(m):
    tur = m.lastgroup
    if tur in ("satir", "blok"):
        return " "
    if tur in ("ham", "metin", "karakter"):
        return '""'
    if tur == "yonerge":
        d = re.match(r"[ \t]*#\s*define\s+(\w+)", m.group())
        if d:
            return f" #define {d.group(1)} "
        if re.match(r'[ \t]*#\s*include\s*"[^"]*\.moc"', m.group()):
            return " #moc "
        return ""
    if tur == "tirnak":
        raise Okunamadi("a literal runs past its line")
    return m.group()


def temizle(metin):
    """The text without comments, string and character literals (each left as `""`) and
    preprocessor lines; `#define NAME` stays as the tokens `#define NAME`, an include of a
    moc file as `#moc`."""
    return _PARCA.sub(_parca, metin)


class Kaynak:
    """What one source declares at namespace scope and what would reach past it."""

    def __init__(self):
        self.adlar = set()       # every name it declares at namespace scope
        self.gizliler = set()    # of them, those only this file sees (anonymous namespace, static)
        self.ithaller = set()    # aliases and using-declarations: they change what a name means
        self.sozcukler = set()   # every identifier it uses
        self.yerler = set()      # (namespace, name) of every name it declares at namespace scope
        self.gizli_yerler = set()  # (namespace, name) of the names only this file sees
        self.kapsamlar = set()   # the namespaces its using-directives open, harmless ones too
        self.yonergeler = set()  # using-directives that are not harmless
        self.tek_basina = None   # why it is compiled alone, or None


def _sablon_atla(b, i):
    """Past `template <...>` starting at b[i] == 'template'."""
    i += 1
    if i < len(b) and b[i] == "<":
        derinlik = 0
        while i < len(b):
            if b[i] == "<":
                derinlik += 1
            elif b[i] == ">":
                derinlik -= 1
                if derinlik == 0:
                    return i + 1
            elif b[i] == ">>":
                derinlik -= 2
            i += 1
    return i


def _bildirim_adlari(ifade):
    """The names one namespace-scope statement (its tokens up to ';' or a body) declares;
    ('yonerge', X) for `using namespace X`; ('makro', M) for an unknown macro invocation."""
    b = list(ifade)
    while b and b[0] in ("template", "export"):
        b = b[_sablon_atla(b, 0):] if b[0] == "template" else b[1:]
    while b[:1] == ["["] and b[1:2] == ["["]:
        k = 2
        while k + 1 < len(b) and not (b[k] == "]" and b[k + 1] == "]"):
            k += 1
        b = b[k + 2:]
    if not b:
        return []
    ilk = b[0]
    if ilk == "using":
        if b[1:2] == ["namespace"]:
            return [("yonerge", "".join(x for x in b[2:] if x != ";"))]
        if len(b) > 2 and b[2] == "=":
            return [("takma", b[1])]
        sozcukler = [x for x in b[1:] if _SOZCUK.match(x) and x not in ANAHTARLAR]
        return [("takma", sozcukler[-1])] if sozcukler else []
    if ilk == "namespace":
        return [("takma", b[1])] if len(b) > 2 and b[2] == "=" else []
    if ilk in ("friend", "static_assert", "extern") and b[1:2] == ["template"]:
        return []
    if ilk in ("friend", "static_assert", "asm"):
        return []
    if ilk == "typedef":
        sozcukler = [x for x in b if _SOZCUK.match(x) and x not in ANAHTARLAR]
        return [("takma", sozcukler[-1])] if sozcukler else []
    if _SOZCUK.match(ilk) and ilk.isupper() and len(ilk) > 1 and b[1:2] == ["("]:
        if ilk in AD_VEREN_MAKROLAR:
            adlar = [x for x in b[2:] if _SOZCUK.match(x)]
            return [("islev", adlar[0] if ilk != "Q_GLOBAL_STATIC" else adlar[-1])] if adlar else []
        return [] if ilk in BILINEN_MAKROLAR else [("makro", ilk)]
    sonuc = []
    k = 0
    while k < len(b) and b[k] in ("static", "inline", "constexpr", "const", "extern", "thread_local", "constinit",
                                  "consteval", "volatile", "mutable"):
        k += 1
    if k < len(b) and b[k] in ("struct", "class", "union", "enum"):
        j = k + 1
        while j < len(b) and (b[j] in ("class", "struct") or b[j] == "[" or b[j] == "]"):
            j += 1
        if j < len(b) and _SOZCUK.match(b[j]) and b[j] not in ANAHTARLAR and b[j + 1:j + 2] != ["::"]:
            sonuc.append(("ad", b[j]))
        # `struct X {...} x;`: the declarators after the body
        if "{}" in b:
            b = b[b.index("{}") + 1:]
            k = 0
        else:
            return sonuc
    # Declarators: in each one (separated by top-level commas) the first identifier that
    # comes right before '(', '=', '[', '{', ',' or the end and is not qualified.
    derinlik = 0
    acili = 0  # template arguments, counted only while the name is still ahead
    aranan = True
    onceki = None
    for j in range(k, len(b)):
        x = b[j]
        if aranan and derinlik == 0 and x in ("<", ">", ">>"):
            acili += {"<": 1, ">": -1, ">>": -2}[x]
            onceki = j
            continue
        if acili > 0:
            continue
        if derinlik == 0 and aranan and x in ("(", "=", "[", "{", "{}", ",", ";"):
            if onceki is not None and _SOZCUK.match(b[onceki]) and b[onceki] not in ANAHTARLAR:
                nitelikli = onceki > 0 and b[onceki - 1] in ("::", ".", "->", "~")
                isleci = onceki > 0 and b[onceki - 1] == "operator"
                if not nitelikli and not isleci:
                    sonuc.append(("islev" if x == "(" else "ad", b[onceki]))
                aranan = False
            elif x == "(" and onceki is not None and b[onceki] == "operator":
                aranan = False
        if x in ("(", "[", "{"):
            derinlik += 1
        elif x in (")", "]", "}"):
            derinlik -= 1
        elif x == "," and derinlik == 0:
            aranan = True
        elif x == ":" and derinlik == 0:
            break  # a constructor's initializers
        if x not in ("*", "&", "&&"):
            onceki = j
        if x == "operator":
            aranan = False
    return sonuc


def oku(yol):
    """Reads one source into a Kaynak."""
    k = Kaynak()
    try:
        metin = temizle(pathlib.Path(yol).read_text(encoding="utf-8"))
    except (Okunamadi, UnicodeDecodeError) as e:
        k.tek_basina = f"okunamadı ({e})"
        return k
    b = _BELIRTEC.findall(metin)
    k.sozcukler = {x for x in b if _SOZCUK.match(x)}
    yigin = []  # the open namespaces: a name, or None for an anonymous one

    def ad_alani():
        return "::".join(a for a in yigin if a)
    ifade = []
    i = 0

    def bitir(ifade):
        gizli = None in yigin or "static" in ifade[:4]
        for tur, deger in _bildirim_adlari(ifade):
            if tur in ("islev", "ad", "takma"):
                k.adlar.add(deger)
                k.yerler.add((ad_alani(), deger))
                if gizli:
                    k.gizliler.add(deger)
                    k.gizli_yerler.add((ad_alani(), deger))
                elif tur == "takma":
                    k.ithaller.add(deger)
            elif tur == "yonerge":
                hedef = deger.lstrip(":")
                k.kapsamlar.add(hedef)
                if ad_alani() and not deger.startswith("::"):
                    k.kapsamlar.add(ad_alani() + "::" + hedef)
                if deger not in ZARARSIZ_YONERGELER:
                    k.yonergeler.add(deger)
            elif tur == "makro" and k.tek_basina is None:
                k.tek_basina = f"ad alanında {deger}(…)"

    while i < len(b):
        x = b[i]
        if x == "#":
            if b[i + 1:i + 2] == ["define"]:
                k.tek_basina = k.tek_basina or f"makro {b[i + 2]}"
                i += 3
                continue
            if b[i + 1:i + 2] == ["moc"]:
                k.tek_basina = k.tek_basina or "moc çıktısını içeriyor"
                i += 2
                continue
        if not ifade and _SOZCUK.match(x) and x.isupper() and len(x) > 1 and b[i + 1:i + 2] == ["("]:
            # a macro invocation: its arguments end it, with or without a semicolon
            derinlik, j = 0, i + 1
            while j < len(b):
                derinlik += {"(": 1, ")": -1}.get(b[j], 0)
                j += 1
                if derinlik == 0:
                    break
            if b[j:j + 1] == ["{"]:
                ifade = b[i:j]
                i = j
                continue
            bitir(b[i:j] + [";"])
            i = j + 1 if b[j:j + 1] == [";"] else j
            continue
        if x == "{" and _acik_parantez(ifade):
            # a brace inside parentheses (a default argument, a braced argument): part of
            # the statement
            derinlik, j = 1, i + 1
            while j < len(b) and derinlik:
                derinlik += {"{": 1, "}": -1}.get(b[j], 0)
                j += 1
            ifade.append("{}")
            i = j
            continue
        if x == "{":
            if ifade[:1] == ["namespace"] or (ifade[:2] == ["inline", "namespace"]):
                adi = "".join(ifade[ifade.index("namespace") + 1:]).replace("inline", "")
                yigin.append(adi or None)
                ifade = []
                i += 1
                continue
            if ifade[:1] == ["extern"] and ifade[1:3] == ['"', '"']:
                yigin.append("")
                ifade = []
                i += 1
                continue
            # a body: of a function, a type, an enum or an initializer; skip it
            derinlik, j = 1, i + 1
            govde = []
            while j < len(b) and derinlik:
                if b[j] == "{":
                    derinlik += 1
                elif b[j] == "}":
                    derinlik -= 1
                if derinlik == 1:
                    govde.append(b[j])
                j += 1
            if derinlik:
                k.tek_basina = k.tek_basina or "ayraçlar dengesiz"
                return k
            tur = _tur_bildirimi(ifade)
            if tur == "enum" and "class" not in ifade[:3] and "struct" not in ifade[:3]:
                for ad in _govdedeki_numaralandirilanlar(govde):
                    k.adlar.add(ad)
                    k.yerler.add((ad_alani(), ad))
                    if None in yigin:
                        k.gizliler.add(ad)
                        k.gizli_yerler.add((ad_alani(), ad))
            i = j
            if tur or _ust_duzeyde(ifade, "="):
                ifade = ifade + ["{}"]
                continue
            bitir(ifade + ["{}"])
            ifade = []
            continue
        if x == "}":
            if not yigin:
                k.tek_basina = k.tek_basina or "ayraçlar dengesiz"
                return k
            yigin.pop()
            if ifade:
                bitir(ifade + [";"])
            ifade = []
            i += 1
            continue
        if x == ";":
            if ifade:
                bitir(ifade + [";"])
            ifade = []
            i += 1
            continue
        ifade.append(x)
        i += 1
    if yigin:
        k.tek_basina = k.tek_basina or "ayraçlar dengesiz"
    return k


def _acik_parantez(ifade):
    """Whether the statement so far leaves a parenthesis or bracket open."""
    d = 0
    for x in ifade:
        d += {"(": 1, "[": 1, ")": -1, "]": -1}.get(x, 0)
    return d > 0


def _ust_duzeyde(ifade, aranan):
    """Whether `aranan` occurs in the statement outside parentheses and brackets."""
    d = 0
    for x in ifade:
        d += {"(": 1, "[": 1, ")": -1, "]": -1}.get(x, 0)
        if d == 0 and x == aranan:
            return True
    return False


def _tur_bildirimi(ifade):
    b = list(ifade)
    while b and b[0] == "template":
        b = b[_sablon_atla(b, 0):]
    for x in b[:4]:
        if x in ("struct", "class", "union"):
            return "tur"
        if x == "enum":
            return "enum"
        if x not in ("static", "inline", "constexpr", "const", "typedef"):
            break
    return None


def _govdedeki_numaralandirilanlar(govde):
    """The enumerators in an enum's body (its tokens without the closing brace)."""
    adlar = []
    beklenen = True
    derinlik = 0
    for x in govde:
        if x in ("(", "["):
            derinlik += 1
        elif x in (")", "]"):
            derinlik -= 1
        elif derinlik == 0 and x == ",":
            beklenen = True
        elif derinlik == 0 and beklenen and _SOZCUK.match(x):
            adlar.append(x)
            beklenen = False
    return adlar


TEK = "grubunda tek"


def golgelenenler(k, baslik_yerleri):
    """The file-local names of `k` that a header declares where the file's code would also
    find them (the namespace the name is in, or one its directives open): a batch-mate that
    includes the header makes them ambiguous, or changes what the header's own code means."""
    sonuc = set()
    for alan, ad in k.gizli_yerler:
        if any((kapsam, ad) in baslik_yerleri for kapsam in {alan} | k.kapsamlar):
            sonuc.add(ad)
    return sorted(sonuc)


def grupla(kaynaklar, boyut):
    """Batches of the sources of one folder, in order: [(path, Kaynak)] → [[path]] (only
    batches of two or more), and the paths compiled alone with their reason."""
    gruplar = []  # each: {"yollar": [], "adlar": set(), "yonergeli": path or None}
    yalniz = []
    for yol, k in kaynaklar:
        if k.tek_basina:
            yalniz.append((yol, k.tek_basina))
            continue
        for g in gruplar:
            if len(g["yollar"]) + (1 if g["yonergeli"] else 0) >= boyut:
                continue
            if g["adlar"] & k.adlar:
                continue
            if (g["gizliler"] | g["ithaller"]) & k.sozcukler or (k.gizliler | k.ithaller) & g["sozcukler"]:
                continue
            if k.yonergeler and g["yonergeli"]:
                continue
            break
        else:
            g = {"yollar": [], "adlar": set(), "gizliler": set(), "ithaller": set(), "sozcukler": set(),
                 "yonergeli": None}
            gruplar.append(g)
        for alan in ("adlar", "gizliler", "ithaller", "sozcukler"):
            g[alan] |= getattr(k, alan)
        if k.yonergeler:
            g["yonergeli"] = yol
        else:
            g["yollar"].append(yol)
    sonuc = []
    for g in gruplar:
        yollar = g["yollar"] + ([g["yonergeli"]] if g["yonergeli"] else [])
        if len(yollar) > 1:
            sonuc.append(yollar)
        else:
            yalniz.append((yollar[0], TEK))
    return sonuc, yalniz


def hedefi_grupla(yollar_klasorleri, okunan, boyut, ayrinti):
    """The batches of one target: [(folder, path)] in list order → [(batch name, [path])]."""
    klasorler = {}
    for klasor, yol in yollar_klasorleri:
        klasorler.setdefault(klasor, []).append(yol)
    katman_artigi = {}
    partiler = []
    for klasor, yollar in klasorler.items():
        gruplar, yalniz = grupla([(y, okunan[y]) for y in yollar], boyut)
        partiler += [(klasor, n, g) for n, g in enumerate(gruplar)]
        for y, neden in yalniz:
            if neden == TEK:
                katman_artigi.setdefault(klasor.split("/")[0], []).append(y)
            elif ayrinti:
                print(f"birlesik_derleme: {y}: tek başına ({neden})")
    # What stays alone in its folder joins the other leftovers of its layer.
    for katman, yollar in katman_artigi.items():
        gruplar, yalniz = grupla([(y, okunan[y]) for y in yollar], boyut)
        partiler += [(katman + "/artan", n, g) for n, g in enumerate(gruplar)]
        for y, neden in yalniz if ayrinti else []:
            print(f"birlesik_derleme: {y}: tek başına ({neden})")
    return [(re.sub(r"[^A-Za-z0-9]+", "_", k).strip("_") + f"_{n}", g) for k, n, g in partiler]


def main(argv=None):
    ap = argparse.ArgumentParser()
    ap.add_argument("--girdi", required=True,
                    help='one source per line: "<target>\\t<root>\\t<output folder>\\t<folder>\\t<path>"')
    ap.add_argument("--boyut", type=int, default=8)
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--basliklar", action="append", default=[],
                    help="a folder whose headers' namespace-scope names no file-local name may repeat")
    ap.add_argument("--ayrinti", action="store_true", help="print why each file is compiled alone")
    a = ap.parse_args(argv)

    hedefler = {}  # target -> (root, output folder, [(folder, path)])
    for satir in pathlib.Path(a.girdi).read_text(encoding="utf-8").splitlines():
        if not satir.strip():
            continue
        hedef, kok, cikti, klasor, yol = satir.split("\t")
        hedefler.setdefault(hedef, (kok, cikti, []))[2].append((klasor, yol))

    baslik_yerleri = set()
    for klasor in a.basliklar:
        for baslik in sorted(pathlib.Path(klasor).rglob("*.h")):
            baslik_yerleri |= oku(baslik).yerler
    okunan = {}
    for _, _, yollar in hedefler.values():
        for _, y in yollar:
            if y in okunan:
                continue
            okunan[y] = k = oku(y)
            golgelenen = golgelenenler(k, baslik_yerleri)
            if golgelenen and not k.tek_basina:
                # a batch-mate may include the header and make the name ambiguous
                k.tek_basina = "bir başlığın adı da: " + ", ".join(golgelenen)

    cm = ""
    for hedef, (kok, cikti, yollar) in hedefler.items():
        kok = pathlib.Path(kok).resolve()
        cikti = pathlib.Path(cikti)
        cikti.mkdir(parents=True, exist_ok=True)
        yazilan, uyeler = [], []
        for ad, grup in hedefi_grupla(yollar, okunan, a.boyut, a.ayrinti):
            dosya = cikti / f"{hedef}_{ad}.cpp"
            metin = "// Made by scripts/birlesik_derleme.py: these sources compiled as one.\n" + "".join(
                f'#include "{pathlib.Path(y).resolve().relative_to(kok).as_posix()}"\n' for y in grup)
            if not dosya.exists() or dosya.read_text(encoding="utf-8") != metin:
                dosya.write_text(metin, encoding="utf-8")
            yazilan.append(dosya)
            uyeler += grup
        for eski in cikti.glob(f"{hedef}_*.cpp"):
            if eski not in yazilan:
                eski.unlink()
        cm += (f"set(KAVILO_BIRLESIK_{hedef}_DOSYALARI\n" + "".join(f'  "{d.as_posix()}"\n' for d in yazilan) + ")\n"
               f"set(KAVILO_BIRLESIK_{hedef}_UYELERI\n" + "".join(f'  "{pathlib.Path(y).as_posix()}"\n'
                                                                  for y in uyeler) + ")\n")
    hedef = pathlib.Path(a.cmake)
    if not hedef.exists() or hedef.read_text(encoding="utf-8") != cm:
        hedef.write_text(cm, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
