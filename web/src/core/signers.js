// How the page names a signer and offers a signer choice. The document,
// records and batch screens share these, so a signer reads the same
// everywhere: the profile's first signer is its default.

import { translate } from "./text.js";

const trimmed = (value) => (typeof value === "string" ? value.trim() : "");

// Works for a stored signer and for the {name, title} frozen in a document.
export function signerLabel(signer) {
  const name = trimmed(signer?.name);
  const title = trimmed(signer?.title);
  if (name && title) return `${name}, ${title}`;
  if (name) return name;
  if (title) return translate("signers.unnamedWithTitle", { title });
  return translate("signers.unnamed");
}

export function signerOrDefault(signers, signerId) {
  const list = signers ?? [];
  if (signerId) {
    const chosen = list.find((signer) => signer.id === signerId);
    if (chosen) return chosen;
  }
  return list[0];
}

// A draft names the signer it will print with (a removed one falls back to
// the default); anything issued names the signer frozen into it.
export function documentSignerName(doc, signers) {
  if (doc?.status === "draft") return trimmed(signerOrDefault(signers, doc.signer_id)?.name);
  return trimmed(doc?.issuer?.signer?.name);
}

// Options as {value, text}; the first is marked as the default.
export function signerOptions(signers) {
  return (signers ?? []).map((signer, at) => {
    const label = signerLabel(signer);
    return { value: signer.id, text: at === 0 ? translate("signers.defaultOption", { signer: label }) : label };
  });
}

// {options, selected}, or undefined when there is nothing to choose from.
// An issued document offers only its frozen signer, even one since removed.
export function documentSignerChoice(doc, signers) {
  if (doc?.status !== "draft") {
    const frozen = doc?.issuer?.signer;
    if (!frozen) return undefined;
    return { options: [{ value: frozen.id, text: signerLabel(frozen) }], selected: frozen.id };
  }
  if (!signers || signers.length === 0) return undefined;
  return { options: signerOptions(signers), selected: signerOrDefault(signers, doc.signer_id).id };
}
