// The user's own shortcuts in the sidebar: how the stored text is read,
// what a link is called, and which type a document link opens.

import { builtinKindOfName, translatedKindName, typeOfBuiltinKind } from "../core/kinds.js";
import { currentLanguage, translate } from "../core/text.js";

export const quickScreens = Object.freeze(["home", "records", "parties", "catalog", "types", "profiles", "settings"]);
export const quickLimit = 8;
export const typeNameLimit = 80;

export function defaultQuickLinks() {
  return [
    { kind: "newdoc", typeName: "Certificate" },
    { kind: "newdoc", typeName: "Letter" },
  ];
}

// Cut by code points, so a name never ends in half a surrogate pair.
function cutName(name) {
  return Array.from(name).slice(0, typeNameLimit).join("");
}

export function sameQuickLink(a, b) {
  if (a.kind !== b.kind) return false;
  if (a.kind === "screen") return a.screen === b.screen;
  return a.typeName.toLowerCase() === b.typeName.toLowerCase();
}

export function parseQuickLinks(stored) {
  if (typeof stored !== "string") return defaultQuickLinks();
  let value;
  try {
    value = JSON.parse(stored);
  } catch {
    return defaultQuickLinks();
  }
  if (!Array.isArray(value)) return defaultQuickLinks();
  const links = [];
  for (const item of value) {
    if (links.length >= quickLimit) break;
    let link = null;
    if (item && item.kind === "screen" && quickScreens.includes(item.screen)) {
      link = { kind: "screen", screen: item.screen };
    } else if (item && item.kind === "newdoc" && typeof item.typeName === "string" && item.typeName.trim() !== "") {
      link = { kind: "newdoc", typeName: cutName(item.typeName.trim()) };
    }
    if (link && !links.some((taken) => sameQuickLink(taken, link))) links.push(link);
  }
  return links;
}

export function quickLinksText(links) {
  return JSON.stringify(links.slice(0, quickLimit));
}

export function quickDisplayName(typeName) {
  const kind = builtinKindOfName(typeName);
  const translated = kind ? translatedKindName(kind, currentLanguage()) : undefined;
  return (translated ?? typeName).toLowerCase();
}

export function quickLinkLabel(link) {
  if (link.kind === "screen") return translate(`nav.${link.screen}`);
  return translate("shell.newNamed", { name: quickDisplayName(link.typeName) });
}

export function typeForQuickLink(types, typeName) {
  const wanted = typeName.toLowerCase();
  const named = types.find((type) => String(type.name).toLowerCase() === wanted);
  if (named) return named;
  const kind = builtinKindOfName(typeName);
  return kind ? typeOfBuiltinKind(types, kind) : undefined;
}
