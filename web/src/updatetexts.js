// The Updates card's own texts. The interface tables hold a fixed set of
// keys, so the card's title, its description and the update control's seven
// texts live here, one small table per interface language.

import { currentLanguage } from "./text.js";

const updateTexts = {
  en: {
    title: "Updates",
    description: "Quorvane checks for a new version only when you ask. An update is verified before it is installed, then Quorvane restarts.",
    updateCheck: "Check for updates",
    updateInstall: "Install and restart",
    updateChecking: "Checking for updates…",
    updateReady: "Version {version} is ready to install.",
    updateNone: "Quorvane is up to date.",
    updateFailed: "Could not check or install the update. Check your connection and try again.",
    updateInstalling: "Installing the update… Quorvane restarts when it is done.",
  },
  fr: {
    title: "Mises à jour",
    description: "Quorvane ne recherche une nouvelle version que lorsque vous le demandez. Une mise à jour est vérifiée avant d’être installée, puis Quorvane redémarre.",
    updateCheck: "Rechercher les mises à jour",
    updateInstall: "Installer et redémarrer",
    updateChecking: "Recherche des mises à jour…",
    updateReady: "La version {version} est prête à être installée.",
    updateNone: "Quorvane est à jour.",
    updateFailed: "Impossible de rechercher ou d’installer la mise à jour. Vérifiez votre connexion et réessayez.",
    updateInstalling: "Installation de la mise à jour… Quorvane redémarrera une fois l’installation terminée.",
  },
  es: {
    title: "Actualizaciones",
    description: "Quorvane solo busca una versión nueva cuando lo pides. La actualización se verifica antes de instalarse y después Quorvane se reinicia.",
    updateCheck: "Buscar actualizaciones",
    updateInstall: "Instalar y reiniciar",
    updateChecking: "Buscando actualizaciones…",
    updateReady: "La versión {version} está lista para instalarse.",
    updateNone: "Quorvane está actualizado.",
    updateFailed: "No se pudo buscar ni instalar la actualización. Revisa tu conexión e inténtalo de nuevo.",
    updateInstalling: "Instalando la actualización… Quorvane se reiniciará al terminar.",
  },
  ar: {
    title: "التحديثات",
    description: "لا يبحث Quorvane عن نسخة جديدة إلا عندما تطلب ذلك. يُتحقَّق من التحديث قبل تثبيته، ثم يُعاد تشغيل Quorvane.",
    updateCheck: "البحث عن تحديثات",
    updateInstall: "التثبيت وإعادة التشغيل",
    updateChecking: "جارٍ البحث عن تحديثات…",
    updateReady: "النسخة ⁨{version}⁩ جاهزة للتثبيت.",
    updateNone: "Quorvane مُحدَّث إلى آخر نسخة.",
    updateFailed: "تعذّر البحث عن التحديث أو تثبيته. تحقّق من اتصالك وحاول مجددًا.",
    updateInstalling: "جارٍ تثبيت التحديث… سيُعاد تشغيل Quorvane عند الانتهاء.",
  },
};

export const updateTextNames = Object.freeze(Object.keys(updateTexts.en));

export function updateTextTable(lang) {
  return updateTexts[lang] ?? updateTexts.en;
}

export function currentUpdateTexts() {
  return updateTextTable(currentLanguage());
}
