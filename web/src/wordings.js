// Ready texts for letters and certificates: eight wordings in the four
// languages a type can print its labels in, how they are filled with the
// details the user types, and the dialog in which the user picks one.

import { ensureId } from "./a11y.js";
import { builtinKindNames, normaliseKindName } from "./kinds.js";
import { interfaceLanguages, translate } from "./text.js";
import { openDialog } from "./widgets.js";
import { el } from "./dom.js";

export const wordingDefinitions = Object.freeze(
  [
    ["employment_confirmation", "letter", ["job_title", "employment_type", "start_date"]],
    ["salary_certificate", "letter", ["job_title", "start_date", "salary_amount", "currency", "pay_period"]],
    ["experience_letter", "letter", ["job_title", "start_date", "end_date", "duties"]],
    ["no_objection_letter", "letter", ["job_title", "purpose"]],
    ["reference_letter", "letter", ["job_title", "start_date", "end_date", "qualities"]],
    ["certificate_of_completion", "certificate", ["course_name", "completion_date"]],
    ["certificate_of_attendance", "certificate", ["event_name", "event_date"]],
    ["certificate_of_appreciation", "certificate", ["reason"]],
  ].map(([key, kind, fields]) => Object.freeze({ key, kind, fields: Object.freeze(fields), nameKey: `wording.name.${key}` })),
);

export const wordingFields = Object.freeze([
  "job_title", "employment_type", "start_date", "end_date", "salary_amount", "currency", "pay_period", "duties",
  "purpose", "qualities", "course_name", "completion_date", "event_name", "event_date", "reason",
]);

const paragraphs = (...parts) => parts.join("\n\n");

const enContact =
  "If the person receiving this letter needs to confirm these details, they may contact us using the details on this letterhead.";
const frContact =
  "Si la personne qui reçoit cette lettre souhaite vérifier ces informations, elle peut nous contacter aux coordonnées figurant sur le présent en-tête.";
const esContact =
  "Si la persona que recibe esta carta necesita confirmar esta información, puede ponerse en contacto con nosotros a través de los datos que figuran en este membrete.";
const arContact =
  "إذا احتاج مستلم هذه الشهادة إلى التحقق من هذه البيانات، فبإمكانه التواصل معنا عبر بيانات الاتصال الواردة في هذه الترويسة.";

export const wordingTables = Object.freeze({
  en: {
    "employment_confirmation.subject": "Confirmation of employment",
    "employment_confirmation.text": paragraphs(
      "We confirm that you have been employed with us since {start_date} and that you currently hold the position of {job_title} on a {employment_type} basis.",
      "This letter is issued at your request. It confirms your employment as of the date above and does not change any term of your employment.",
      enContact,
    ),
    "salary_certificate.subject": "Salary certificate",
    "salary_certificate.text": paragraphs(
      "We confirm that you have been employed with us as {job_title} since {start_date}, and that your salary is {currency} {salary_amount} per {pay_period}.",
      "This letter is issued at your request. It states your salary as of the date above and does not change any term of your employment.",
      enContact,
    ),
    "experience_letter.subject": "Experience letter",
    "experience_letter.text": paragraphs(
      "We confirm that you worked with us as {job_title} from {start_date} to {end_date}. During this time your main responsibilities included {duties}.",
      "Throughout your time with us you carried out your work with care, and we thank you for your contribution. We wish you every success in the future.",
      "This letter is issued at your request. If the person receiving it needs to confirm these details, they may contact us using the details on this letterhead.",
    ),
    "no_objection_letter.subject": "No-objection letter",
    "no_objection_letter.text": paragraphs(
      "We confirm that you are employed with us as {job_title}, and that we have no objection to {purpose}.",
      "This letter is issued at your request, for that purpose only. It does not change any term of your employment, and it states the position as of the date above.",
      enContact,
    ),
    "reference_letter.subject": "Reference letter",
    "reference_letter.text": paragraphs(
      "We are pleased to give this reference. You worked with us as {job_title} from {start_date} to {end_date}.",
      "In that time you showed {qualities}. You worked well with your colleagues and could be trusted with responsibility.",
      "We are glad to recommend you, and we will gladly answer questions about your time with us from anyone you apply to. They may contact us using the details on this letterhead.",
    ),
    "certificate_of_completion.text": "In recognition of the successful completion of {course_name} on {completion_date}.",
    "certificate_of_attendance.text": "For attending {event_name}, held on {event_date}.",
    "certificate_of_appreciation.text": "In appreciation of {reason}. Thank you for your contribution.",
    "field.job_title": "job title",
    "field.employment_type": "kind of employment",
    "field.start_date": "start date",
    "field.end_date": "end date",
    "field.salary_amount": "salary amount",
    "field.currency": "currency",
    "field.pay_period": "pay period",
    "field.duties": "main responsibilities",
    "field.purpose": "purpose",
    "field.qualities": "qualities",
    "field.course_name": "course name",
    "field.completion_date": "completion date",
    "field.event_name": "event name",
    "field.event_date": "event date",
    "field.reason": "reason",
  },
  ar: {
    "employment_confirmation.subject": "شهادة تأكيد عمل",
    "employment_confirmation.text": paragraphs(
      "نشهد بأنكم تعملون لدينا منذ {start_date}، وتشغلون حاليًا وظيفة {job_title} بنظام {employment_type}.",
      "صدرت هذه الشهادة بناءً على طلبكم، وهي تؤكد عملكم لدينا في التاريخ المذكور أعلاه، ولا تغيّر أيًّا من شروط عملكم.",
      arContact,
    ),
    "salary_certificate.subject": "شهادة راتب",
    "salary_certificate.text": paragraphs(
      "نشهد بأنكم تعملون لدينا بوظيفة {job_title} منذ {start_date}، وأن راتبكم يبلغ {salary_amount} {currency} عن كل {pay_period}.",
      "صدرت هذه الشهادة بناءً على طلبكم، وهي تبيّن راتبكم في التاريخ المذكور أعلاه، ولا تغيّر أيًّا من شروط عملكم.",
      arContact,
    ),
    "experience_letter.subject": "شهادة خبرة",
    "experience_letter.text": paragraphs(
      "نشهد بأنكم عملتم لدينا بوظيفة {job_title} من {start_date} إلى {end_date}، وقد شملت مسؤولياتكم الرئيسية خلال هذه الفترة {duties}.",
      "وطوال فترة عملكم لدينا أدّيتم عملكم بعناية واهتمام، ونشكركم على ما قدّمتموه، ونتمنى لكم دوام التوفيق والنجاح.",
      "صدرت هذه الشهادة بناءً على طلبكم. وإذا احتاج مستلمها إلى التحقق من هذه البيانات، فبإمكانه التواصل معنا عبر بيانات الاتصال الواردة في هذه الترويسة.",
    ),
    "no_objection_letter.subject": "شهادة عدم ممانعة",
    "no_objection_letter.text": paragraphs(
      "نشهد بأنكم تعملون لدينا بوظيفة {job_title}، وأنه لا مانع لدينا من {purpose}.",
      "صدرت هذه الشهادة بناءً على طلبكم ولهذا الغرض فقط، وهي لا تغيّر أيًّا من شروط عملكم، وتبيّن الوضع في التاريخ المذكور أعلاه.",
      arContact,
    ),
    "reference_letter.subject": "خطاب توصية",
    "reference_letter.text": paragraphs(
      "يسعدنا أن نقدّم هذه التوصية. لقد عملتم لدينا بوظيفة {job_title} من {start_date} إلى {end_date}.",
      "وقد أظهرتم خلال تلك الفترة {qualities}، وأحسنتم التعاون مع زملائكم، وكنتم أهلًا للثقة وتحمّل المسؤولية.",
      "ونوصي بكم دون تردد، ونرحّب بالرد على استفسارات أي جهة تتقدمون إليها بشأن فترة عملكم لدينا، إذ يمكنها التواصل معنا عبر بيانات الاتصال الواردة في هذه الترويسة.",
    ),
    "certificate_of_completion.text": "تقديرًا لإتمام {course_name} بنجاح بتاريخ {completion_date}.",
    "certificate_of_attendance.text": "لحضور {event_name}، الذي أقيم بتاريخ {event_date}.",
    "certificate_of_appreciation.text": "تقديرًا لـ{reason}. نشكركم على مساهمتكم.",
    "field.job_title": "المسمى الوظيفي",
    "field.employment_type": "نوع التوظيف",
    "field.start_date": "تاريخ البدء",
    "field.end_date": "تاريخ الانتهاء",
    "field.salary_amount": "مبلغ الراتب",
    "field.currency": "العملة",
    "field.pay_period": "فترة صرف الراتب",
    "field.duties": "المسؤوليات الرئيسية",
    "field.purpose": "الغرض",
    "field.qualities": "الصفات",
    "field.course_name": "اسم الدورة",
    "field.completion_date": "تاريخ الإتمام",
    "field.event_name": "اسم الفعالية",
    "field.event_date": "تاريخ الفعالية",
    "field.reason": "السبب",
  },
  es: {
    "employment_confirmation.subject": "Confirmación de empleo",
    "employment_confirmation.text": paragraphs(
      "Confirmamos que usted trabaja con nosotros desde el {start_date} y que actualmente ocupa el puesto de {job_title}, con un empleo {employment_type}.",
      "Esta carta se emite a petición suya. Confirma su empleo en la fecha que figura arriba y no modifica ninguna condición de su empleo.",
      esContact,
    ),
    "salary_certificate.subject": "Certificado de salario",
    "salary_certificate.text": paragraphs(
      "Confirmamos que usted trabaja con nosotros como {job_title} desde el {start_date}, y que su salario es de {currency} {salary_amount} por {pay_period}.",
      "Esta carta se emite a petición suya. Refleja su salario en la fecha que figura arriba y no modifica ninguna condición de su empleo.",
      esContact,
    ),
    "experience_letter.subject": "Carta de experiencia laboral",
    "experience_letter.text": paragraphs(
      "Confirmamos que usted trabajó con nosotros como {job_title} desde el {start_date} hasta el {end_date}. Durante este tiempo, sus principales responsabilidades incluyeron {duties}.",
      "Durante todo su tiempo con nosotros desempeñó su trabajo con esmero, y le agradecemos su contribución. Le deseamos mucho éxito en el futuro.",
      "Esta carta se emite a petición suya. Si la persona que la recibe necesita confirmar esta información, puede ponerse en contacto con nosotros a través de los datos que figuran en este membrete.",
    ),
    "no_objection_letter.subject": "Carta de no objeción",
    "no_objection_letter.text": paragraphs(
      "Confirmamos que usted trabaja con nosotros como {job_title}, y que no tenemos objeción alguna respecto a {purpose}.",
      "Esta carta se emite a petición suya y únicamente para dicho fin. No modifica ninguna condición de su empleo y refleja la situación en la fecha que figura arriba.",
      esContact,
    ),
    "reference_letter.subject": "Carta de recomendación",
    "reference_letter.text": paragraphs(
      "Nos complace ofrecer esta recomendación. Usted trabajó con nosotros como {job_title} desde el {start_date} hasta el {end_date}.",
      "En ese tiempo demostró {qualities}. Trabajó bien con sus compañeros y siempre se le pudieron confiar responsabilidades.",
      "Le recomendamos sin reservas y responderemos con gusto a las preguntas sobre su tiempo con nosotros de cualquier empresa en la que solicite un puesto. Pueden ponerse en contacto con nosotros a través de los datos que figuran en este membrete.",
    ),
    "certificate_of_completion.text": "En reconocimiento por haber completado con éxito {course_name} el {completion_date}.",
    "certificate_of_attendance.text": "Por su asistencia a {event_name}, que tuvo lugar el {event_date}.",
    "certificate_of_appreciation.text": "En reconocimiento a {reason}. Gracias por su contribución.",
    "field.job_title": "puesto",
    "field.employment_type": "tipo de empleo",
    "field.start_date": "fecha de inicio",
    "field.end_date": "fecha de fin",
    "field.salary_amount": "importe del salario",
    "field.currency": "moneda",
    "field.pay_period": "periodo de pago",
    "field.duties": "responsabilidades principales",
    "field.purpose": "propósito",
    "field.qualities": "cualidades",
    "field.course_name": "nombre del curso",
    "field.completion_date": "fecha de finalización",
    "field.event_name": "nombre del evento",
    "field.event_date": "fecha del evento",
    "field.reason": "motivo",
  },
  fr: {
    "employment_confirmation.subject": "Attestation d’emploi",
    "employment_confirmation.text": paragraphs(
      "Nous confirmons que vous faites partie de notre personnel depuis le {start_date} et que vous occupez actuellement le poste de {job_title}, dans le cadre d’un emploi {employment_type}.",
      "La présente lettre vous est délivrée à votre demande. Elle confirme votre emploi à la date ci-dessus et ne modifie aucune des conditions de votre emploi.",
      frContact,
    ),
    "salary_certificate.subject": "Attestation de salaire",
    "salary_certificate.text": paragraphs(
      "Nous confirmons que vous faites partie de notre personnel en qualité de {job_title} depuis le {start_date}, et que votre salaire s’élève à {salary_amount} {currency} par {pay_period}.",
      "La présente lettre vous est délivrée à votre demande. Elle indique votre salaire à la date ci-dessus et ne modifie aucune des conditions de votre emploi.",
      frContact,
    ),
    "experience_letter.subject": "Certificat de travail",
    "experience_letter.text": paragraphs(
      "Nous certifions que vous avez travaillé au sein de notre société en qualité de {job_title} du {start_date} au {end_date}. Au cours de cette période, vos principales responsabilités comprenaient {duties}.",
      "Tout au long de votre collaboration avec nous, vous avez accompli votre travail avec soin, et nous vous remercions de votre contribution. Nous vous souhaitons pleine réussite pour la suite.",
      "Le présent certificat vous est délivré à votre demande. Si la personne qui le reçoit souhaite vérifier ces informations, elle peut nous contacter aux coordonnées figurant sur le présent en-tête.",
    ),
    "no_objection_letter.subject": "Lettre de non-objection",
    "no_objection_letter.text": paragraphs(
      "Nous confirmons que vous faites partie de notre personnel en qualité de {job_title}, et que nous ne voyons aucune objection à {purpose}.",
      "La présente lettre vous est délivrée à votre demande, à cette seule fin. Elle ne modifie aucune des conditions de votre emploi et reflète la situation à la date ci-dessus.",
      frContact,
    ),
    "reference_letter.subject": "Lettre de recommandation",
    "reference_letter.text": paragraphs(
      "C’est avec plaisir que nous vous fournissons cette recommandation. Vous avez travaillé au sein de notre société en qualité de {job_title} du {start_date} au {end_date}.",
      "Durant cette période, vous avez fait preuve de {qualities}. Vous avez travaillé en bonne entente avec vos collègues, et nous avons pu vous confier des responsabilités en toute sérénité.",
      "Nous vous recommandons volontiers et répondrons avec plaisir aux questions de tout employeur auprès duquel vous postulerez. Celui-ci peut nous contacter aux coordonnées figurant sur le présent en-tête.",
    ),
    "certificate_of_completion.text": "En reconnaissance de la réussite de {course_name}, le {completion_date}.",
    "certificate_of_attendance.text": "Pour votre participation à {event_name}, qui a eu lieu le {event_date}.",
    "certificate_of_appreciation.text": "En témoignage de reconnaissance pour {reason}. Merci de votre contribution.",
    "field.job_title": "intitulé du poste",
    "field.employment_type": "type d’emploi",
    "field.start_date": "date de début",
    "field.end_date": "date de fin",
    "field.salary_amount": "montant du salaire",
    "field.currency": "devise",
    "field.pay_period": "période de paie",
    "field.duties": "principales responsabilités",
    "field.purpose": "objet",
    "field.qualities": "qualités",
    "field.course_name": "nom du cours",
    "field.completion_date": "date d’achèvement",
    "field.event_name": "nom de l’événement",
    "field.event_date": "date de l’événement",
    "field.reason": "motif",
  },
});

export const wordingLanguages = Object.freeze(["en", "ar", "es", "fr"]);

export function wordingKindOfType(docType) {
  if (!docType || docType.purpose !== "other") return null;
  const name = normaliseKindName(docType.name);
  for (const kind of ["letter", "certificate"]) {
    if (builtinKindNames(kind).some((candidate) => normaliseKindName(candidate) === name)) return kind;
  }
  return null;
}

export function wordingLanguage(layout) {
  return wordingLanguages.includes(layout?.label_lang) ? layout.label_lang : "en";
}

export function wordingText(lang, key) {
  return wordingTables[lang]?.[key] ?? wordingTables.en[key] ?? key;
}

export function wordingsOfKind(kind) {
  return wordingDefinitions.filter((def) => def.kind === kind);
}

const wordingToken = /\{(\w+)\}/g;

export function fillWording(def, lang, values) {
  const value = (field) => String(values?.[field] ?? "").trim();
  const missing = def.fields.filter((field) => value(field) === "");
  const fill = (text) =>
    text.replace(wordingToken, (token, name) => {
      if (!def.fields.includes(name)) return token;
      return value(name) || `[${wordingText(lang, `field.${name}`)}]`;
    });
  const result = { text: fill(wordingText(lang, `${def.key}.text`)), missing };
  if (def.kind === "letter") result.subject = fill(wordingText(lang, `${def.key}.subject`));
  return result;
}

const bracketWords = [
  ...new Set(wordingLanguages.flatMap((lang) => wordingFields.map((field) => `[${wordingTables[lang][`field.${field}`]}]`))),
];

export function findBracketPlaceholder(...texts) {
  for (const text of texts) {
    if (typeof text !== "string" || text === "") continue;
    let best = null;
    let at = Infinity;
    for (const word of bracketWords) {
      const found = text.indexOf(word);
      if (found >= 0 && found < at) {
        at = found;
        best = word;
      }
    }
    if (best !== null) return best;
  }
  return null;
}

// ------------------------------------------------------------ the dialog

export function replaceWarningText(def, { notes, reference, notesLabel, referenceLabel }) {
  const notesHeld = String(notes ?? "").trim() !== "";
  const referenceHeld = def.kind === "letter" && String(reference ?? "").trim() !== "";
  if (notesHeld && referenceHeld) return translate("wording.replaceBoth", { notes: notesLabel, reference: referenceLabel });
  if (notesHeld) return translate("wording.replaceNotes", { notes: notesLabel });
  if (referenceHeld) return translate("wording.replaceReference", { reference: referenceLabel });
  return null;
}

// The picker's body is a card: its state is the chosen wording and the
// values typed so far; `update` takes changes and redraws the fields (when
// another wording is chosen) and the preview. One input and one change
// listener on the body answer the fields, by name, and the wording select.
export function openWordingPicker({ kind, lang, notes, reference, notesLabel, referenceLabel, initial }) {
  const defs = wordingsOfKind(kind);
  const state = { chosen: defs[0], values: { ...(initial ?? {}) } };

  const content = el("div", "wording-body");
  const languageName = interfaceLanguages.find((entry) => entry.code === lang)?.name ?? lang;
  const languageLine = el("p", "note", translate("wording.language", { language: languageName }));
  const pickLabel = el("label", "field");
  const pickText = el("span", undefined, translate("wording.pick"));
  const select = el("select");
  for (const def of defs) {
    const option = el("option", undefined, translate(def.nameKey));
    option.value = def.key;
    select.append(option);
  }
  pickLabel.append(pickText, select);
  const fieldsNote = el("p", "note", translate("wording.fieldsNote"));
  const fieldsBox = el("div", "wording-fields");
  const previewHeading = el("h4", "choice-heading", translate("wording.preview"));
  const preview = el("div", "wording-preview");
  preview.lang = lang;
  preview.dir = lang === "ar" ? "rtl" : "ltr";
  const warning = el("p", "warnings");
  warning.hidden = true;
  content.append(languageLine, pickLabel, fieldsNote, fieldsBox, previewHeading, preview, warning);

  let insertButton = null;
  function redraw() {
    const { chosen, values } = state;
    const filled = fillWording(chosen, lang, values);
    preview.textContent = chosen.kind === "letter" ? `${filled.subject}\n\n${filled.text}` : filled.text;
    const text = replaceWarningText(chosen, { notes, reference, notesLabel, referenceLabel });
    warning.textContent = text ?? "";
    warning.hidden = text === null;
    if (insertButton) insertButton.textContent = translate(text === null ? "wording.insert" : "wording.replaceInsert");
  }
  function buildFields() {
    fieldsBox.replaceChildren();
    for (const field of state.chosen.fields) {
      const label = el("label", "field");
      const input = el("input");
      input.type = "text";
      input.name = field;
      input.value = state.values[field] ?? "";
      label.append(el("span", undefined, translate(`wording.field.${field}`)), input);
      fieldsBox.append(label);
    }
  }
  function update(changes = {}) {
    const before = state.chosen;
    Object.assign(state, changes);
    if (state.chosen !== before || !fieldsBox.hasChildNodes()) buildFields();
    redraw();
  }
  content.addEventListener("input", (event) => {
    const input = event.target;
    if (input instanceof HTMLInputElement && fieldsBox.contains(input)) update({ values: { ...state.values, [input.name]: input.value } });
  });
  content.addEventListener("change", (event) => {
    if (event.target === select) update({ chosen: defs.find((def) => def.key === select.value) ?? defs[0] });
  });

  const answer = openDialog({
    title: translate("wording.dialogTitle"),
    className: "wording-modal",
    content,
    buttons: [
      { value: "insert", label: translate("wording.insert"), primary: true },
      { value: null, label: translate("common.cancel") },
    ],
    cancelValue: null,
    onOpen(dialog) {
      insertButton = dialog.querySelector(".modal-buttons button.primary");
      insertButton.setAttribute("aria-describedby", ensureId(warning, "wording-warning"));
      update();
      select.focus();
    },
  });
  return answer.then((value) => {
    if (value !== "insert") return undefined;
    return { def: state.chosen, ...fillWording(state.chosen, lang, state.values) };
  });
}

export function insertedToast(result, { notesLabel, referenceLabel }) {
  const name = translate(result.def.nameKey);
  const missing = result.missing.map((field) => translate(`wording.field.${field}`)).join(translate("wording.listSeparator"));
  if (result.def.kind === "letter") {
    return missing
      ? translate("wording.insertedBothMissing", { name, notes: notesLabel, reference: referenceLabel, missing })
      : translate("wording.insertedBoth", { name, notes: notesLabel, reference: referenceLabel });
  }
  return missing
    ? translate("wording.insertedTextMissing", { name, notes: notesLabel, missing })
    : translate("wording.insertedText", { name, notes: notesLabel });
}
