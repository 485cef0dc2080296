// Choosing and reporting an image: the logo, the stamp and each signer's
// signature go through the same file dialog and the same size text.

import { dialog } from "../core/bridge.js";
import { fileErrorText, translate } from "../core/text.js";

export const errorText = (error) => fileErrorText(error instanceof Error ? error.message : String(error));

export const imageFileFilters = Object.freeze([
  Object.freeze({
    get name() {
      return translate("profile.imageFilter");
    },
    extensions: Object.freeze(["png", "jpg", "jpeg"]),
  }),
]);

export function imageSizeText(asset) {
  // A small mark still takes up room: it reads as 1 KB, never as 0 KB.
  const bytes = Number(asset.bytes) || 0;
  const kb = bytes === 0 ? 0 : Math.max(1, Math.round(bytes / 1024));
  return translate("profile.imageSize", { w: asset.w, h: asset.h, kb });
}

// A single chosen path, or null for a cancel or anything else.
export async function chooseImagePath() {
  const answer = await dialog.open({ multiple: false, filters: imageFileFilters.map((f) => ({ name: f.name, extensions: [...f.extensions] })) });
  if (typeof answer === "string" && answer !== "") return answer;
  if (Array.isArray(answer) && answer.length === 1 && typeof answer[0] === "string") return answer[0];
  return null;
}

